/*
 * Writes a member under a temporary name in the current directory and renames it into place only
 * when it is whole, so a half-written file never stands under the member's own name. The partial
 * file's name is registered with the signal handling for as long as the file exists. Signals are
 * held whenever the file and that registration change together.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shared/delivery.h"
#include "shared/ending_signals.h"
#include "shared/run_hold.h"

namespace braq {
namespace {

// Anything but a file or a link is never replaced by a rename.
bool MayReplace(const char* adapter, const std::string& name) {
  struct stat existing {};
  // lstat looks at a link itself, not its target, so a link counts as replaceable whatever it
  // points to. A name that does not exist passes.
  if (lstat(name.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISLNK(existing.st_mode)) {
    std::fprintf(stderr, "%s: %s exists and is not a file; left alone\n", adapter, name.c_str());
    return false;
  }
  return true;
}

// mkostemp creates with O_EXCL, so no link that stands in the way is followed.
int CreatePartialFile(const std::string& name, std::string& partial) {
  std::string pattern = "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // A signal between creating the file and registering its name would leave the file behind.
  HoldSignals();
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) SetPartialFile(buffer.data());
  ReleaseSignals();
  partial = buffer.data();
  // ReleaseSignals may change errno, and the caller reports it.
  errno = error;
  return fd;
}

void DropPartialFile(const std::string& partial) {
  HoldSignals();
  // Removed before the name is forgotten; the hold keeps a signal from falling between the two.
  unlink(partial.c_str());
  SetPartialFile(nullptr);
  ReleaseSignals();
}

}  // namespace

bool DeliverWritten(const char* adapter, const std::string& name, const MemberWriter& write) {
  if (!MayReplace(adapter, name)) return false;
  std::string partial;
  const int fd = CreatePartialFile(name, partial);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, name.c_str(), std::strerror(errno));
    return false;
  }
  std::string problem;
  // The mask can only be read by setting it, so it is put back at once. mkostemp creates the file
  // with mode 0600; fchmod gives it the usual one, 0644 for a mask of 022.
  const mode_t mask = umask(0);
  umask(mask);
  bool whole = fchmod(fd, 0666 & ~mask) == 0;
  if (!whole) problem = std::strerror(errno);
  whole = whole && write(fd, problem);
  // close can report a late write error; an earlier problem is kept over it.
  if (close(fd) != 0 && whole) {
    problem = std::strerror(errno);
    whole = false;
  }
  if (whole) {
    HoldSignals();
    // Nothing goes into the board's directory once the run that asked for it has ended.
    const bool held = !RunHoldLost();
    const bool renamed = held && rename(partial.c_str(), name.c_str()) == 0;
    const int error = held ? errno : 0;
    if (renamed) SetPartialFile(nullptr);
    ReleaseSignals();
    if (renamed) return true;
    problem = held ? std::strerror(error) : "the run has ended";
  }
  DropPartialFile(partial);
  std::fprintf(stderr, "%s: %s not extracted: %s\n", adapter, name.c_str(), problem.c_str());
  return false;
}

}  // namespace braq
