#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "host/files/descriptors.h"
#include "host/session/board_lock.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// Open until the process ends; the kernel drops the lock with it.
int gHold = -1;

// The process that holds a flock on the path, as Linux's /proc/locks tells it ("1: FLOCK
// ADVISORY WRITE 1234 08:01:5678 0 EOF": the holder, the device in hex and the inode); 0 when
// it does not (another kernel, or a hold that has just ended).
long FlockHolder(const char* path) {
  struct stat status {};
  std::ifstream locks;
  if (stat(path, &status) == 0) locks.open("/proc/locks");
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(status.st_dev), minor(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  std::string line;
  while (std::getline(locks, line)) {
    std::istringstream words(line);
    std::string number, kind, advisory, access, holder, lockedDevice;
    words >> number >> kind >> advisory >> access >> holder >> lockedDevice;
    if (kind == "FLOCK" && lockedDevice == device) return std::strtol(holder.c_str(), nullptr, 10);
  }
  return 0;
}

}  // namespace

bool HoldBoardDirectory() {
  if (gHold >= 0) return true;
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
    if (error == EWOULDBLOCK) return false;
    StopForHostError(error);
  }
  gHold = descriptor;
  return true;
}

std::string BoardHeldLine() {
  char folder[PATH_MAX];
  std::string line = getcwd(folder, sizeof folder) != nullptr ? folder : "This board directory";
  line += " is held by another braq run";
  const long holder = FlockHolder(".");
  if (holder > 0) line += " (process " + std::to_string(holder) + ")";
  return line + "; this run changes nothing";
}

}  // namespace braq
