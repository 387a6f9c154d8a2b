// Linux only: the jail's system-call filter (seccomp), built before a child is started and
// loaded by the child itself.
#pragma once

#include <seccomp.h>

namespace braq {

// Refuses sockets of every family (Landlock's network rules cover TCP only) and io_uring (which
// could open one past the filter). New processes: with `processes` 0 every one is refused; else
// each is handed to a supervisor (process_limit_posix.h), which lets only so many start. New
// threads are always allowed; clone3 is refused as absent, so that the C library falls back on
// clone, whose flags the filter can see. nullptr when it cannot be made.
scmp_filter_ctx MakeJailFilter(unsigned processes);

// In the child: loads the filter made for `processes`. Gives the supervisor's descriptor when
// it hands new processes to one, -1 when it has none, -2 (with errno) when it cannot be loaded.
int LoadJailFilter(scmp_filter_ctx filter, unsigned processes);

}  // namespace braq
