// Linux only: the jail's system-call filter (seccomp), built once per process as a program the
// kernel loads and loaded by each jailed child itself.
#pragma once

#include <linux/filter.h>

#include <vector>

namespace braq {

// No rule on new processes at all: the filter of an extraction server, which starts its workers.
inline constexpr unsigned kUncountedProcesses = ~0U;

// Refuses sockets of every family (Landlock's network rules cover TCP only) and io_uring (which
// could open one past the filter). New processes: with `processes` 0 every one is refused; else
// each is handed to a supervisor (process_limit_posix.h), which lets only so many start. New
// threads are always allowed; clone3 is refused as absent, so that the C library falls back on
// clone, whose flags the filter can see.
struct JailFilter {
  unsigned processes = 0;
  std::vector<sock_filter> program;
};

// The filter for `processes`, built at the first call and kept (a server builds its filters
// before it starts its workers, which then only load them); nullptr when it cannot be made.
const JailFilter* PreparedJailFilter(unsigned processes);

// Loads the filter in the calling process, which has no new privileges. Gives the supervisor's
// descriptor when it hands new processes to one, -1 when it has none, -2 (with errno) when it
// cannot be loaded.
int LoadJailFilter(const JailFilter& filter);

}  // namespace braq
