// POSIX only: a child program that the kernel lets read everything but write only beneath the
// folders it is given (Linux's Landlock). For braq's own DOSBox launch, whose DOS program could
// otherwise mount any host folder and write there.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace braq {

struct WriteBounds {
  std::vector<std::string> writableFolders;  // besides /dev/null
  bool display = false;  // a window needs the display's sockets and shared memory
};

// Runs `start` on a thread of its own that bounds itself first, so that whatever `start` begins
// inherits the bounds while this program keeps none: writes only beneath the folders, no signal
// to a process outside, and without a display no TCP and no abstract socket. The calling thread
// waits with every signal held, so signals reach the bounded thread. Gives start's result, or the
// error that kept the bounds from being set (then `start` does not run). On a kernel without
// Landlock, `start` runs unbounded: the run's "Sandbox unavailable" line says so.
int RunWithinWriteBounds(const WriteBounds& bounds, const std::function<int()>& start);

}  // namespace braq
