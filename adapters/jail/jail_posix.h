// POSIX only: the jail as a forked child.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "jail/jail.h"

namespace braq {

// What a jailed child may reach besides the system's programs and libraries.
struct JailBounds {
  std::string writableFolder;         // empty: nowhere (descriptors opened before stay usable)
  std::vector<std::string> readable;  // files, or folders with all beneath them
  unsigned processes = 0;             // how many it and all it starts may create in all
  // The body only readies the child and execs (or ends): it may share the adapter's memory until
  // then, which spares copying the adapter's pages for a child that drops them at once.
  bool execsOnly = false;
};

// Runs `body` in a forked child, in a session of its own, and waits for it; once it has ended,
// whatever it started is killed too, sessions of their own included, and so it is when the run
// that started the adapter ends (shared/run_hold.h). Before `body` the child gets the limits of
// jail.h (files at most kDescriptionLimit + 1 bytes, no core files), the parent-death signal
// SIGKILL, no capabilities and no new privileges, a Landlock ruleset (landlock_posix.h) that
// lets it read only the system's folders and `bounds`, write only beneath the writable folder,
// and signal nothing outside, and a filter (syscall_filter_posix.h) that refuses sockets and
// all but `bounds.processes` new processes. The child's exit code is body's result. On a kernel
// without Landlock the rest still holds.
JailedEnd RunJailed(const JailBounds& bounds, const std::function<int()>& body);

// The jail of RunJailed's child, but for the calling process itself, which `bounds` must let start
// no process (it could not count them): an extraction server's worker that parses its archive
// takes it before it is given one. 0 or the errno of what failed.
int JailThisProcess(const JailBounds& bounds);

// The program RunJailedProgram runs for `name`: looked for along PATH at the first call and
// kept, so that a server finds its tool once; empty when there is none.
std::string FoundProgram(const std::string& name);

// This process's children as /proc tells them; false when it cannot.
bool ListChildren(std::vector<pid_t>& children);

// For `body`: ends the child so that RunJailed gives `error` as startError.
[[noreturn]] void EndAfterFailedStart(int error);

}  // namespace braq
