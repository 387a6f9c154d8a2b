// Drives are host directories named by BRAQ_DRIVE_A to BRAQ_DRIVE_Z; C: is the
// host's root unless BRAQ_DRIVE_C says otherwise. Names are looked up without
// regard to case, and only entries whose upper-cased name is an 8.3 name are seen.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

bool IsAtOrBelow(const std::string& path, const std::string& root) {
  if (root == "/") return true;
  return path.compare(0, root.size(), root) == 0 &&
         (path.size() == root.size() || path[root.size()] == '/');
}

std::vector<std::string> SplitHostPath(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) parts.push_back(path.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool EqualsUpperCased(const char* hostName, const std::string& dosName) {
  std::size_t i = 0;
  for (; hostName[i] != '\0'; ++i) {
    if (i == dosName.size()) return false;
    char c = hostName[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != dosName[i]) return false;
  }
  return i == dosName.size();
}

// A directory entry as an ordinary file: a symbolic link counts as what it points to.
// d_type is not POSIX (Linux and the BSDs fill it in); DT_UNKNOWN asks the file itself.
bool IsOrdinaryFile(int directory, const dirent& entry) {
  if (entry.d_type == DT_REG) return true;
  if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
  struct stat status {};
  return fstatat(directory, entry.d_name, &status, 0) == 0 && S_ISREG(status.st_mode);
}

// The host names behind the DOS names of the last wildcard search, for as long as
// its directory stays as it was: the extractor's command line names each archive of
// a listing again, and a large directory is not read once more for each of them.
struct ListedDirectory {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::unordered_map<std::string, std::string> hostNames;  // by DOS name
};
ListedDirectory gLastListing;

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::optional<std::string> ListedHostName(const std::string& directory,
                                          const std::string& dosName) {
  if (gLastListing.hostNames.empty()) return std::nullopt;
  struct stat status {};
  if (stat(directory.c_str(), &status) != 0 || status.st_dev != gLastListing.device ||
      status.st_ino != gLastListing.inode || !SameTime(status.st_mtim, gLastListing.modified) ||
      !SameTime(status.st_ctim, gLastListing.changed)) {
    return std::nullopt;
  }
  const auto found = gLastListing.hostNames.find(dosName);
  if (found == gLastListing.hostNames.end()) return std::nullopt;
  // A change within the directory's clock tick leaves its times as they were.
  if (lstat(HostPathIn(directory, found->second).c_str(), &status) != 0) return std::nullopt;
  return found->second;
}

// The drive with the deepest root that holds a resolved path, and the path below that root.
std::optional<DrivePlace> PlaceOnDrives(const std::string& resolved) {
  std::optional<DrivePlace> place;
  for (MappedDrive& drive : MappedDrives()) {
    if (!IsAtOrBelow(resolved, drive.root) || (place && drive.root.size() <= place->root.size()))
      continue;
    place = DrivePlace{drive.letter, std::move(drive.root), {}};
  }
  if (place)
    place->components = SplitHostPath(resolved.substr(place->root == "/" ? 0 : place->root.size()));
  return place;
}

}  // namespace

std::optional<std::string> DriveRoot(char drive) {
  char variable[] = "BRAQ_DRIVE_?";
  variable[sizeof variable - 2] = drive;
  const char* value = std::getenv(variable);
  if (value == nullptr && drive != 'C') return std::nullopt;
  if (value != nullptr && *value == '\0') return std::nullopt;
  char resolved[PATH_MAX];
  if (realpath(value != nullptr ? value : "/", resolved) == nullptr) return std::nullopt;
  struct stat status {};
  if (stat(resolved, &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
  return std::string(resolved);
}

CurrentPlace FindCurrentPlace() {
  CurrentPlace place;
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) StopForHostError(errno);
  place.directory = buffer;
  if (std::optional<DrivePlace> onDrive = PlaceOnDrives(place.directory)) {
    place.drive = onDrive->drive;
    place.root = std::move(onDrive->root);
    place.components = std::move(onDrive->components);
  }
  return place;
}

std::optional<DrivePlace> DrivePlaceOf(const std::string& hostDirectory) {
  char resolved[PATH_MAX];
  if (realpath(hostDirectory.c_str(), resolved) == nullptr) return std::nullopt;
  return PlaceOnDrives(resolved);
}

std::optional<std::string> DosBytesOf(const std::string& hostName) { return hostName; }

std::string HostPathIn(const std::string& directory, const std::string& hostName) {
  if (directory.empty() || directory.back() == '/') return directory + hostName;
  return directory + '/' + hostName;
}

std::optional<std::string> FindHostName(const std::string& directory, const std::string& dosName) {
  struct stat status {};
  if (lstat(HostPathIn(directory, dosName).c_str(), &status) == 0) return dosName;
  if (errno == ENOTDIR) return std::nullopt;
  if (errno != ENOENT) StopForHostError(errno);
  if (std::optional<std::string> listed = ListedHostName(directory, dosName)) return listed;
  DIR* listing = opendir(directory.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    StopForHostError(errno);
  }
  std::optional<std::string> smallest;
  errno = 0;
  while (const dirent* entry = readdir(listing)) {
    if (!EqualsUpperCased(entry->d_name, dosName)) continue;
    if (!smallest || std::strcmp(entry->d_name, smallest->c_str()) < 0) smallest = entry->d_name;
  }
  const int readError = errno;
  closedir(listing);
  if (readError != 0) StopForHostError(readError);
  return smallest;
}

DosMatches FindMatchingFilesOrStop(const std::string& dosPattern) {
  DosMatches found;
  found.place = FindDosPlaceOrStop(dosPattern);
  if (!found.place.directoryFound || found.place.name.empty()) return found;
  DIR* listing = opendir(found.place.directory.c_str());
  if (listing == nullptr) {
    if (errno == ENOENT || errno == ENOTDIR) {
      found.place.directoryFound = false;
      return found;
    }
    StopForHostError(errno);
  }
  struct stat directoryStatus {};
  const bool remember = found.place.name.find_first_of("*?") != std::string::npos &&
                        fstat(dirfd(listing), &directoryStatus) == 0;

  std::vector<ListedEntry> seen;
  const DosWildcard wildcard = MakeDosWildcard(found.place.name);
  char upper[kLongestDosName];
  for (;;) {
    errno = 0;
    const dirent* entry = readdir(listing);
    if (entry == nullptr) break;
    const std::size_t length = std::strlen(entry->d_name);
    if (length > kLongestDosName) continue;
    for (std::size_t i = 0; i < length; ++i) {
      const char c = entry->d_name[i];
      upper[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    const std::string_view dosName(upper, length);
    if (!MatchesDosWildcard(dosName, wildcard) || !IsDosName(dosName)) continue;
    seen.push_back({{std::string(dosName), std::string(entry->d_name, length)},
                    IsOrdinaryFile(dirfd(listing), *entry)});
  }
  const int readError = errno;
  closedir(listing);
  if (readError != 0) StopForHostError(readError);

  std::unordered_map<std::string, std::string> hostNames;
  found.matches = OrdinaryOnce(seen, hostNames, found.caseVariants);
  if (remember) {
    gLastListing = {directoryStatus.st_dev, directoryStatus.st_ino, directoryStatus.st_mtim,
                    directoryStatus.st_ctim, std::move(hostNames)};
  }
  return found;
}

bool IsReadOnlyFile(const std::string& hostPath) {
  struct stat status {};
  return stat(hostPath.c_str(), &status) == 0 &&
         (status.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace braq
