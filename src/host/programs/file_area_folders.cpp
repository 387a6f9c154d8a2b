#include "host/programs/file_area_folders.h"

#include <algorithm>
#include <utility>

#include "host/files/host_paths.h"

namespace braq {

namespace {
std::vector<std::string> gFileAreaDirectories;
}  // namespace

void SetFileAreaDirectories(std::vector<std::string> hostDirectories) {
  gFileAreaDirectories = std::move(hostDirectories);
}

bool IsFileAreaDirectory(const std::string& folder) {
  return std::ranges::any_of(gFileAreaDirectories, [&](const std::string& directory) {
    return IsSameHostDirectory(folder, directory);
  });
}

}  // namespace braq
