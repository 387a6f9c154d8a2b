// Running other programs: a command line through the command interpreter.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "host/programs/command_words.h"

namespace braq {

// POSIX: the run's hold. Every program this one starts gets, as this descriptor and named by this
// variable, the read end of a pipe whose write end only this program holds, so that it hangs up
// once the run has ended, however it ended. Nothing else above the standard three reaches it.
inline constexpr int kRunHoldDescriptor = 3;
inline constexpr const char* kRunHoldVariable = "BRAQ_HOLD_FD";

// The longest line DOS's interpreter takes; a longer one is an "Illegal function call".
constexpr std::size_t kLongestCommandLine = 124;

// How a program that RunCommand ran ended.
enum class ProgramEndKind {
  Exited,      // by itself, with `code`
  Signalled,   // by the signal `code`
  TimedOut,    // ended, with all it started, at the time limit
  NotStarted,  // no such program, no DOSBox, a line DOSBox cannot take; a line on stderr says so
};

struct ProgramEnd {
  ProgramEndKind kind = ProgramEndKind::Exited;
  int code = 0;
  std::vector<std::string> errorLines;  // its standard error, when taken (ErrorOutput::Taken)
};

// How the program ended, in words after its name: "ended with exit code 3", "was ended by
// signal 9", "was ended after 1800 s, the time limit (BRAQ_PROGRAM_TIMEOUT)", "could not be
// started".
std::string ProgramEndWords(const ProgramEnd& end);

// A program's standard error: this program's own, or taken through a pipe and given back as
// lines, so that the caller can show each as a whole line of its own.
enum class ErrorOutput { Shared, Taken };

// How a line's program runs beside this one.
struct ChildRun {
  ErrorOutput errors = ErrorOutput::Shared;
  // Under the time limit (ProgramTimeLimit), then ended with everything it started; a DOS
  // program always runs so.
  bool timeLimited = false;
};

// Runs the line and returns when it has ended, whatever the outcome. COMSPEC, else
// \COMMAND.COM of the current drive, else the built-in interpreter runs it.
ProgramEnd RunCommand(const std::string& commandLine, const ChildRun& how = {});

// The same for a line in parts: the words from outside reach the program as written, whatever
// the interpreter would otherwise make of them. The length limit counts the parts as written.
ProgramEnd RunCommand(const CommandParts& commandLine, const ChildRun& how = {});

// The seconds a program may run before it is ended with all it started: BRAQ_PROGRAM_TIMEOUT
// (0 for none), by default 1800 when standard input is not a terminal, else none. A setting
// that is no number of seconds is said once on standard error and the default holds.
std::optional<int> ProgramTimeLimit();

// A child's standard error gathered into whole lines, line ends (LF, CR LF) dropped. At most
// kMostErrorBytes are kept; beyond them a last line says how many more bytes were dropped.
constexpr std::size_t kMostErrorBytes = std::size_t{64} * 1024;
struct ErrorLines {
  std::string partial;
  std::vector<std::string> lines;
  std::size_t kept = 0;
  std::size_t dropped = 0;
};
void TakeErrorBytes(ErrorLines& into, const char* bytes, std::size_t length);
std::vector<std::string> FinishErrorLines(ErrorLines& from);

// The setting's own rule: none for "0", nothing (the default) for a text that is no number.
struct TimeLimitSetting {
  bool valid = true;
  std::optional<int> seconds;
};
TimeLimitSetting ReadTimeLimitSetting(const char* text, bool inputIsConsole);

// POSIX: a line the built-in interpreter would carry out by starting a bundled adapter, its output
// to NUL and nothing else redirected: the adapter's file and its arguments as RunCommand would
// give them, `archive` the position of the archive among them. None for every other line, also
// for every line where COMSPEC or \COMMAND.COM takes the lines or that is too long.
struct AdapterLine {
  std::string program;
  std::vector<std::string> arguments;
  std::size_t archive = 0;
};
std::optional<AdapterLine> AdapterLineOf(const CommandParts& line);

// POSIX: starts `program` with no argument in a process group of its own, its standard input,
// output and error on the null device, the run's hold and `socket` (as kRunHoldDescriptor + 1)
// beside them and `variable` (NAME=VALUE) added to its environment. 0 or the error that kept it
// from starting; `child` its process id.
int StartServingProgram(const std::string& program, int socket, const std::string& variable,
                        int& child);

// The folder where a program is looked for before PATH (the extractor adapters); empty: none.
// On POSIX only the built-in interpreter looks there; on Windows it leads cmd.exe's PATH.
void SetFirstProgramFolder(const std::string& folder);

}  // namespace braq
