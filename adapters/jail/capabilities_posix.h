// Linux only: a process's capabilities given up for good before it runs strangers' work.
#pragma once

namespace braq {

// Empties the effective, permitted, inheritable and ambient sets, and the bounding set where
// the process may (it holds CAP_SETPCAP: root), so that no program it runs gets any back.
// Gives 0 or the errno of the call that failed.
int DropCapabilities();

}  // namespace braq
