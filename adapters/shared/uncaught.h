// An exception that leaves an adapter's work ends the adapter as a failed extraction, never as an
// abort: one line on standard error naming the adapter and what happened, and the exit code of
// ExtractionVerdict::Failed.
#pragma once

#include <functional>

namespace braq {

// `work`'s exit code, or the failure's once its line is said. `adapter` is kept for the children
// the adapter forks (ChildExitCodeCatching).
int ExitCodeCatching(const char* adapter, const std::function<int()>& work);

// The same in a forked child, which must end by its own line and exit code rather than unwind
// into the stack it was forked with.
int ChildExitCodeCatching(const std::function<int()>& work);

}  // namespace braq
