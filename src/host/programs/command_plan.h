// The built-in interpreter's reading of a command line as a plan: which program runs, with
// which arguments, reading and writing which files. Reading a line starts and opens nothing;
// the child-program code carries a plan out.
#pragma once

#include <string>
#include <vector>

#include "host/programs/command_words.h"
#include "host/programs/dos_programs.h"
#include "host/programs/dosbox.h"

namespace braq {

enum class ProgramKind {
  EmptyLine,    // no word at all: nothing runs and nothing is opened
  NotFound,     // no program of that name: "Bad command or file name", once the redirections open
  Adapter,      // a bundled extractor adapter, from the adapters' folder
  HostProgram,  // a program along PATH, or at the path the word gives
  DosProgram,   // a DOS program of the board, run under DOSBox
};

enum class RedirectionTarget {
  None,        // the line has no such redirection
  NullDevice,  // NUL
  HostFile,    // the file at `hostPath`, there or not
  Refused,     // a name the DOS view refuses: nothing can be opened
};

struct Redirection {
  RedirectionTarget target = RedirectionTarget::None;
  std::string hostPath;

  bool operator==(const Redirection&) const = default;
};

struct CommandPlan {
  ProgramKind kind = ProgramKind::EmptyLine;
  std::string program;  // the program's host file; empty when none is found
  // The words after the program: the archive word as a host path where the DOS view finds it,
  // every other word (the members) as written.
  std::vector<std::string> arguments;
  Redirection input;   // <
  Redirection output;  // > or >>
  bool appendOutput = false;
  // A DOS program gets the line whole, its redirections carried out by DOSBox's own shell; the
  // arguments and redirections above then stay empty.
  DosProgram dosProgram;
  DosboxRun dosboxRun;
};

// The plan of a line whose first word the host has looked up as `kind` at `program`: the
// words after it and the redirections.
CommandPlan ProgramPlan(ProgramKind kind, const std::string& program, const CommandWords& command);

// The built-in interpreter's plan of a line. The first word is looked for as a host program
// (in `adapterFolder`, then along PATH, in each folder by the name as written, then in lower
// case; a word with a path at that path only), else as a DOS program of the board. POSIX
// only: on Windows every line goes to cmd.exe.
CommandPlan PlanCommand(const std::string& line, const std::string& adapterFolder);

}  // namespace braq
