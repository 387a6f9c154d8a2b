/*
 * Takes an exclusive lock on the current directory, without waiting, and holds it for the life of
 * the process; a directory already locked stops the run with PermissionDenied.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "host/board_lock.h"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

namespace {

// Open until the process ends; the kernel drops the lock with it.
int theHold = -1;

}  // namespace

void HoldBoardDirectory() {
  // A second open would conflict with our own lock, so a repeated call returns here.
  if (theHold >= 0) return;
  int descriptor;
  do {
    descriptor = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) StopForHostError(errno);
  int locked;
  do {
    locked = flock(descriptor, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    // Saved first, since close may change errno.
    const int error = errno;
    close(descriptor);
    if (error == EWOULDBLOCK) RunTimeStop(RunError::PermissionDenied);
    StopForHostError(error);
  }
  theHold = descriptor;
}

}  // namespace braq
