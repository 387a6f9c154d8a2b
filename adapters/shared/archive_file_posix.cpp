/*
 * Opens the archive read-only and accepts it only if the open descriptor is a regular file; on
 * success the caller owns the descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/files/descriptors.h"
#include "shared/archive_file.h"

namespace braq {

int OpenArchive(const char* adapter, const std::string& archive, std::int64_t& length) {
  const int fd = open(archive.c_str(), O_RDONLY | O_CLOEXEC);
  // Saved at once, since later calls may overwrite errno; it is used only when open failed.
  const int error = errno;
  struct stat status {};
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
    length = status.st_size;
    return fd;
  }
  std::fprintf(stderr, "%s: %s: %s\n", adapter, archive.c_str(),
               fd < 0 ? HostErrorText(error).c_str() : "not a file");
  if (fd >= 0) close(fd);
  return -1;
}

}  // namespace braq
