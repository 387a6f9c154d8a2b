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

// Starts the archive's wall clock; once kWallSeconds have passed, the jailed child
// that runs is killed and no other is started. Called once, before the first.
void StartArchiveClock();
bool ArchiveClockRanOut();

struct JailedEnd {
  int status = -1;        // exit code; 128 + the signal's number when killed; -1: never ran
  int startError = 0;     // errno (Windows: GetLastError) when it could not be started
  bool timedOut = false;  // the archive's wall clock ran out
  bool endAsked = false;  // a signal asked the adapter to end (POSIX): nothing left counts
};

// True, with one line on stderr, when the archive's wall clock ran out in `end`.
bool RanOutOfTime(const char* adapter, const std::string& archive, const JailedEnd& end);

// Runs a program jailed in `directory` with no terminal, no input and no output:
// `arguments[0]` is the program (looked up on PATH unless it holds a slash), `environment`
// its whole environment. On POSIX by RunJailed (jail_posix.h), writing only beneath
// `writableFolder`; on Windows in a job object of its own that holds the limits above (memory
// for address space, user time for CPU time) and is closed, killing all it holds, when the
// program ends; there the program must be a path.
JailedEnd RunJailedProgram(const char* writableFolder, const std::string& directory,
                           std::vector<std::string> arguments,
                           std::vector<std::string> environment);

}  // namespace braq
