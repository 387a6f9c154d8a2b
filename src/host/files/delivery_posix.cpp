/*
 * Delivers a file whole or not at all: a partial file is created beside the name, filled by the
 * caller's writer, given its permissions and renamed into place. Failures after creation remove it
 * again. The guard's hooks, set beforehand through SetDeliveryGuard, are shared by all deliveries
 * and bracket the moments when the partial file appears, is renamed or goes.
 */
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "host/files/delivery.h"

namespace braq {
namespace {

DeliveryGuard gGuard;

void Hold() {
  if (gGuard.holdSignals != nullptr) gGuard.holdSignals();
}

void Release() {
  if (gGuard.releaseSignals != nullptr) gGuard.releaseSignals();
}

void NotePartial(const char* name) {
  if (gGuard.notePartialFile != nullptr) gGuard.notePartialFile(name);
}

// Anything but a file or a link is never replaced by a rename.
bool MayReplace(const std::string& name, std::string& problemLine) {
  struct stat existing {};
  if (lstat(name.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISLNK(existing.st_mode)) {
    problemLine = name + " exists and is not a file; left alone";
    return false;
  }
  return true;
}

// mkostemp creates with O_EXCL, so no link that stands in the way is followed.
int CreatePartialFile(const std::string& name, std::string& partial) {
  std::string pattern = "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // Held so that no ending signal falls between the file's creation and the note of its name.
  Hold();
  const int fd = mkostemp(buffer.data(), O_CLOEXEC);
  // Saved because the guard's hooks may change errno, which the caller reads when the result is
  // negative.
  const int error = errno;
  if (fd >= 0) NotePartial(buffer.data());
  Release();
  partial = buffer.data();
  errno = error;
  return fd;
}

void DropPartialFile(const std::string& partial) {
  Hold();
  unlink(partial.c_str());
  NotePartial(nullptr);
  Release();
}

}  // namespace

void SetDeliveryGuard(const DeliveryGuard& guard) { gGuard = guard; }

bool DeliverWritten(const std::string& name, const MemberWriter& write, std::string& problemLine) {
  if (!MayReplace(name, problemLine)) return false;
  std::string partial;
  const int fd = CreatePartialFile(name, partial);
  if (fd < 0) {
    problemLine = "cannot write " + name + ": " + std::strerror(errno);
    return false;
  }
  std::string problem;
  // The mask can be read only by setting it, so it is put back at once.
  const mode_t mask = umask(0);
  umask(mask);
  // mkostemp creates the file as 0600; with a mask of 022 this makes it 0644.
  bool whole = fchmod(fd, 0666 & ~mask) == 0;
  if (!whole) problem = std::strerror(errno);
  whole = whole && write(fd, problem);
  // A failing close can report a late write error, but must not overwrite an earlier problem.
  if (close(fd) != 0 && whole) {
    problem = std::strerror(errno);
    whole = false;
  }
  if (whole) {
    // One hold covers the check, the rename and the cleared note, so a signal handler never sees
    // them half done.
    Hold();
    // Nothing goes into the board's directory once the run that asked for it has ended.
    const bool held = gGuard.runEnded == nullptr || !gGuard.runEnded();
    const bool renamed = held && rename(partial.c_str(), name.c_str()) == 0;
    const int error = held ? errno : 0;
    if (renamed) NotePartial(nullptr);
    Release();
    if (renamed) return true;
    problem = held ? std::strerror(error) : "the run has ended";
  }
  DropPartialFile(partial);
  problemLine = name + " not extracted: " + problem;
  return false;
}

}  // namespace braq
