#include "shared/delivery.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "host/files/descriptors.h"
#include "jail/jail.h"
#include "shared/adapter_call.h"

namespace braq {
namespace {

// mkostemp creates with O_EXCL, so no link that stands in the way is followed.
int CreatePartialFile(const std::string& name, std::string& partial) {
  std::string pattern = "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  HoldSignals();
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) SetPartialFile(buffer.data());
  ReleaseSignals();
  partial = buffer.data();
  errno = error;
  return fd;
}

void DropPartialFile(const std::string& partial) {
  HoldSignals();
  unlink(partial.c_str());
  SetPartialFile(nullptr);
  ReleaseSignals();
}

bool CopyBytes(int source, off_t offset, std::uint64_t length, int target, std::string& problem) {
  static char buffer[65536];
  while (length > 0) {
    const std::size_t want =
        length < sizeof buffer ? static_cast<std::size_t>(length) : sizeof buffer;
    const ssize_t got = pread(source, buffer, want, offset);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      problem = got == 0 ? "the archive ends early" : std::strerror(errno);
      return false;
    }
    const int error = WriteAll(target, buffer, static_cast<std::size_t>(got));
    if (error != 0) {
      problem = std::strerror(error);
      return false;
    }
    offset += got;
    length -= static_cast<std::uint64_t>(got);
  }
  return true;
}

}  // namespace

int OpenFolderMember(int folderFd, const std::string& name) {
  DIR* listing = fdopendir(dup(folderFd));
  if (listing == nullptr) return -1;
  rewinddir(listing);  // the copy shares the folder's place with every earlier look
  int fd = -1;
  while (const dirent* entry = readdir(listing)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    // Not blocking: a FIFO of the name must not hold the adapter.
    fd = openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) break;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  closedir(listing);
  return fd;
}

bool DeliverMember(const char* adapter, int source, off_t offset, std::uint64_t length,
                   const std::string& name) {
  if (!MayReplace(adapter, name)) return false;
  std::string partial;
  const int fd = CreatePartialFile(name, partial);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, name.c_str(), std::strerror(errno));
    return false;
  }
  std::string problem;
  const mode_t mask = umask(0);
  umask(mask);
  bool whole = fchmod(fd, 0666 & ~mask) == 0;
  if (!whole) problem = std::strerror(errno);
  whole = whole && CopyBytes(source, offset, length, fd, problem);
  if (close(fd) != 0 && whole) {
    problem = std::strerror(errno);
    whole = false;
  }
  if (whole) {
    HoldSignals();
    const bool renamed = rename(partial.c_str(), name.c_str()) == 0;
    const int error = errno;
    if (renamed) SetPartialFile(nullptr);
    ReleaseSignals();
    if (renamed) return true;
    problem = std::strerror(error);
  }
  DropPartialFile(partial);
  std::fprintf(stderr, "%s: %s not extracted: %s\n", adapter, name.c_str(), problem.c_str());
  return false;
}

}  // namespace braq
