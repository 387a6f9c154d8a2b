#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/files/descriptors.h"

namespace braq {

namespace {

// `offset` < 0: at the descriptor's position.
int WriteWhole(int descriptor, const char* bytes, std::size_t length, std::int64_t offset) {
  while (length > 0) {
    const ssize_t written = offset < 0
                                ? write(descriptor, bytes, length)
                                : pwrite(descriptor, bytes, length, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd writable{descriptor, POLLOUT, 0};
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    if (written < 0) return errno;
    if (written == 0) return ENOSPC;
    bytes += written;
    length -= static_cast<std::size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

}  // namespace

int OpenDescriptor(const char* path, int flags, unsigned mode) {
  int descriptor;
  do {
    descriptor = open(path, flags, static_cast<mode_t>(mode));
  } while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

int WriteAll(int descriptor, const void* bytes, std::size_t length) {
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, -1);
}

int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset) {
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, offset < 0 ? 0 : offset);
}

int ReadAllAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
              std::size_t& got) {
  char* bytes = static_cast<char*>(into);
  got = 0;
  while (got < length) {
    const ssize_t n = pread(descriptor, bytes + got, length - got,
                            static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return 0;
}

int ReadSome(int descriptor, void* into, std::size_t length, std::size_t& got) {
  ssize_t n;
  do {
    n = read(descriptor, into, length);
  } while (n < 0 && errno == EINTR);
  got = n > 0 ? static_cast<std::size_t>(n) : 0;
  return n < 0 ? errno : 0;
}

int FileSizeOf(int descriptor, std::int64_t& size) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) return errno;
  size = status.st_size;
  return 0;
}

int CutFileAt(int descriptor, std::int64_t length) {
  int cut;
  do {
    cut = ftruncate(descriptor, static_cast<off_t>(length));
  } while (cut != 0 && errno == EINTR);
  return cut != 0 ? errno : 0;
}

// A close a signal interrupts has closed the descriptor all the same.
int CloseDescriptor(int descriptor) { return close(descriptor) != 0 && errno != EINTR ? errno : 0; }

}  // namespace braq
