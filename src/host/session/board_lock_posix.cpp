#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string_view>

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
  std::FILE* locks = stat(path, &status) == 0 ? std::fopen("/proc/locks", "re") : nullptr;
  if (locks == nullptr) return 0;
  long holder = 0;
  char kind[16];
  long pid = 0;
  unsigned major = 0;
  unsigned minor = 0;
  unsigned long long inode = 0;
  char line[256];
  while (holder == 0 && std::fgets(line, sizeof line, locks) != nullptr) {
    if (std::sscanf(line, "%*s %15s %*s %*s %ld %x:%x:%llu", kind, &pid, &major, &minor, &inode) ==
            5 &&
        std::string_view(kind) == "FLOCK" && major == major(status.st_dev) &&
        minor == minor(status.st_dev) && inode == status.st_ino)
      holder = pid;
  }
  std::fclose(locks);
  return holder;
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
