/*
 * Makes folders that only their owner can enter, and removes trees with two nftw walks: the first
 * gives the owner full rights on folders, the second deletes from the bottom up. FTW_PHYS keeps
 * both from following links.
 */
#include <ftw.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

#include "host/files/private_folder.h"

namespace braq {

namespace {

bool IsPlainPath(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  return std::ranges::all_of(path, [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
           c == '.' || c == '_' || c == '-';
  });
}

// Adds the owner's rights and keeps the others: 0050 becomes 0750. Returning 0 keeps the walk
// going even if chmod fails.
int OpenUp(const char* path, const struct stat* status, int type, FTW*) {
  if (type == FTW_D || type == FTW_DNR) chmod(path, (status->st_mode & 07777) | S_IRWXU);
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int type, FTW*) {
  // FTW_DP comes after the folder's contents, when rmdir can succeed; a link arrives as another
  // type and is unlinked.
  if (type == FTW_DP) {
    rmdir(path);
  } else {
    unlink(path);
  }
  return 0;
}

}  // namespace

std::string MakePrivateFolder(const char* prefix) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp != nullptr && IsPlainPath(tmp) ? tmp : "/tmp";
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  std::string pattern = base + "/" + prefix + "-XXXXXX";
  // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return {};
  return buffer.data();
}

void RemovePrivateFolder(const std::string& folder) {
  if (folder.empty()) return;
  // Opened up top-down first: a folder without permissions cannot be emptied.
  nftw(folder.c_str(), OpenUp, 16, FTW_PHYS);
  nftw(folder.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH);
}

bool MakeFreshFolder(const std::string& path) {
  RemovePrivateFolder(path);
  return mkdir(path.c_str(), 0700) == 0;
}

}  // namespace braq
