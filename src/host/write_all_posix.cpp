/*
 * Writes a buffer whole, at the descriptor's position or at a given offset, by repeating write or
 * pwrite until nothing is left.
 */
#include <poll.h>
#include <unistd.h>

#include <cerrno>

#include "host/write_all.h"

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
      // Waits without a time limit. An interrupted poll is no error: the write is simply tried
      // again.
      if (poll(&writable, 1, -1) < 0 && errno != EINTR) return errno;
      continue;
    }
    if (written < 0) return errno;
    // Without this a write that takes nothing would repeat for ever.
    if (written == 0) return ENOSPC;
    bytes += written;
    length -= static_cast<std::size_t>(written);
    if (offset >= 0) offset += written;
  }
  return 0;
}

}  // namespace

int WriteAll(int descriptor, const void* bytes, std::size_t length) {
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, -1);
}

int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset) {
  // A negative offset becomes 0, because WriteWhole would take it as the descriptor's own
  // position.
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, offset < 0 ? 0 : offset);
}

}  // namespace braq
