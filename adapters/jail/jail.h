// The bounds an adapter keeps to for one archive, and the jail that the work on
// strangers' archives runs in (the archivers, and the built-in readers' parsing).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "harvest/description.h"

namespace braq {

// Each jailed child's CPU time and address space; one archive's wall-clock time.
inline constexpr unsigned kCpuSeconds = 10;
inline constexpr std::size_t kAddressSpace = std::size_t{512} << 20;
inline constexpr unsigned kWallSeconds = 20;

// Starts the archive's wall clock; once kWallSeconds have passed (an extraction server's worker:
// what is left of them), the jailed child that runs is killed and no other is started. Called
// once, before the first.
void StartArchiveClock(unsigned milliseconds = kWallSeconds * 1000);
bool ArchiveClockRanOut();

struct JailedEnd {
  int status = -1;         // exit code; 128 + the signal's number when killed; -1: never ran
  int startError = 0;      // errno (Windows: GetLastError) when it could not be started
  bool timedOut = false;   // the archive's wall clock ran out
  bool endAsked = false;   // a signal asked the adapter to end, or its run ended (POSIX): nothing
                           // left counts
  bool signalled = false;  // POSIX: a signal ended it (`status` says which)
};

// True, with one line on stderr, when the archive's wall clock ran out in `end`.
bool RanOutOfTime(const char* adapter, const std::string& archive, const JailedEnd& end);

// True, with one line on stderr and its verdict noted, when a signal ended the tool for something
// else than a member over the limit: its processor time ran out (over a limit), or it crashed on
// the archive (damaged). Nothing it left is taken then. Windows: never (its job's limits end the
// tool with an exit code).
bool EndedBySignal(const char* adapter, const std::string& archive, const JailedEnd& end);

// What a tool may start: on Linux in all, on Windows at once in its job, itself included. The
// built-in readers' parsing starts nothing.
inline constexpr unsigned kToolProcesses = 8;

// A program to run jailed, with no terminal, no input and no output.
struct JailedProgram {
  std::string privateFolder;             // all it may write
  std::string directory;                 // its current directory, inside the private folder
  std::vector<std::string> arguments;    // [0]: the program, looked up on PATH unless a path
  std::vector<std::string> environment;  // its whole environment (jail_environment.h)
  std::vector<std::string> readable;     // besides the system's folders (POSIX): the archive
};

// Runs the program and waits for it. On POSIX by RunJailed (jail_posix.h), the program resolved
// first along the adapter's PATH; on Windows in a job object of its own that holds the limits
// above (memory for address space, user time for CPU time) and is closed, killing all it holds,
// when the program ends, with a token stripped of its privileges; there the program must be a
// path.
JailedEnd RunJailedProgram(const JailedProgram& program);

}  // namespace braq
