/*
 * The single POSIX calls under the whole reads and writes. Errors come back as errno values,
 * except from opening, which gives -1 and leaves errno set. Interrupted calls are repeated, apart
 * from closing, and a negative offset picks read or write over pread or pwrite.
 */
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files/descriptors.h"

namespace braq {

int OpenDescriptor(const char* path, int flags, unsigned mode) {
  int descriptor;
  do {
    descriptor = open(path, flags, static_cast<mode_t>(mode));
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int WriteSomeAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset,
                std::size_t& written) {
  written = 0;
  for (;;) {
    const ssize_t n = offset < 0 ? write(descriptor, bytes, length)
                                 : pwrite(descriptor, bytes, length, static_cast<off_t>(offset));
    if (n > 0) {
      written = static_cast<std::size_t>(n);
      return 0;
    }
    // Turned into an error because a caller looping until all is written would otherwise never get
    // further.
    if (n == 0) return ENOSPC;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return errno;
    // Sleeps without a time limit until the descriptor takes more, then tries the write again; an
    // interrupted wait also just leads back to the write.
    pollfd writable{descriptor, POLLOUT, 0};
    if (poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
  }
}

int ReadSomeAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
               std::size_t& got) {
  ssize_t n;
  do {
    n = offset < 0 ? read(descriptor, into, length)
                   : pread(descriptor, into, length, static_cast<off_t>(offset));
  } while (n < 0 && errno == EINTR);
  // `got` is 0 both at the end and on an error; the returned code tells them apart.
  got = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n < 0 ? errno : 0;
}

int FileSizeOf(int descriptor, std::int64_t& size) {
  struct stat status {};
  // On failure `size` keeps whatever the caller had in it.
  if (fstat(descriptor, &status) != 0) return errno;
  size = status.st_size;
  return 0;
}

int CutFileAt(int descriptor, std::int64_t length) {
  int cut;
  do {
    // A length beyond the present end makes the file longer, filled with zero bytes.
    cut = ftruncate(descriptor, static_cast<off_t>(length));
  } while (cut != 0 && errno == EINTR);
  return cut != 0 ? errno : 0;
}

std::string HostErrorText(int hostError) { return std::strerror(hostError); }

// A close a signal interrupts has closed the descriptor all the same.
int CloseDescriptor(int descriptor) { return close(descriptor) != 0 && errno != EINTR ? errno : 0; }

}  // namespace braq
