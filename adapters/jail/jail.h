// The bounds an adapter keeps to for one archive, and the jail that the work on
// strangers' archives runs in (the archivers, and the built-in readers' parsing).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "harvest/description.h"

namespace braq {

// Each jailed child's CPU time and address space; one archive's wall-clock time.
inline constexpr unsigned kCpuSeconds = 10;
inline constexpr std::size_t kAddressSpace = std::size_t{512} << 20;
inline constexpr unsigned kWallSeconds = 20;

// Starts the archive's wall clock; once kWallSeconds have passed, the jailed child
// that runs is killed and RunJailed starts no other. Called once, before RunJailed.
void StartArchiveClock();
bool ArchiveClockRanOut();

struct JailedEnd {
  int status = -1;        // exit code; 128 + the signal's number when killed; -1: never ran
  int startError = 0;     // errno (Windows: GetLastError) when it could not be started
  bool timedOut = false;  // the archive's wall clock ran out
};

#ifndef _WIN32
// Runs `body` in a forked child, in a session of its own, and waits for it; once it has
// ended, whatever it started is killed too, sessions of their own included. Before
// `body` the child gets the limits above (files at most kDescriptionLimit + 1 bytes, no core
// files), no new privileges, a Landlock ruleset that lets it read and execute anything
// but write only beneath `writableFolder` (nullptr: nowhere; descriptors opened before
// stay usable) and signal nothing outside, and a filter that refuses sockets. The
// child's exit code is body's result. On a kernel without Landlock the rest still holds.
JailedEnd RunJailed(const char* writableFolder, const std::function<int()>& body);

// For `body`: ends the child so that RunJailed gives `error` as startError.
[[noreturn]] void EndAfterFailedStart(int error);
#endif

// Runs a program jailed in `directory` with no terminal, no input and no output:
// `arguments[0]` is the program (looked up on PATH unless it holds a slash), `environment`
// its whole environment. On POSIX by RunJailed; on Windows in a job object of its own that
// holds the limits above (memory for address space, user time for CPU time) and is closed,
// killing all it holds, when the program ends; there the program must be a path.
JailedEnd RunJailedProgram(const char* writableFolder, const std::string& directory,
                           std::vector<std::string> arguments,
                           std::vector<std::string> environment);

#ifdef _WIN32
// The adapter's own program started again with `arguments` (arguments[0] its path) in such a
// job, able to start nothing, its standard input `input` (a file handle), its standard error
// the adapter's; `onOutput` takes its standard output as it comes and stops it by giving false.
JailedEnd RunJailedReader(const std::vector<std::string>& arguments, void* input,
                          const std::function<bool(const char*, std::size_t)>& onOutput);
#endif

}  // namespace braq
