#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/files/descriptors.h"
#include "host/session/board_lock.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// Open until the process ends; the kernel drops the lock with it.
int gHold = -1;

}  // namespace

void HoldBoardDirectoryOrStop() {
  if (gHold >= 0) return;
  const int descriptor = OpenDescriptor(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) StopForHostError(errno);
  // flock is BSD's, not POSIX (Linux and the BSDs have it): unlike a POSIX record lock it holds
  // a directory, and no other descriptor's close drops it. Windows holds the board by a mutex.
  int locked;
  do {
    locked = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK) RunTimeStop(RunError::PermissionDenied);
    StopForHostError(error);
  }
  gHold = descriptor;
}

}  // namespace braq
