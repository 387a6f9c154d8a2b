/*
 * Keeps one list of directories for the whole process, replaced as a whole by either setter, and
 * checks folders against it.
 */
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

std::string FileAreaDirectoriesText() {
  std::string text;
  for (const std::string& directory : gFileAreaDirectories) text += directory + "\n";
  return text;
}

void SetFileAreaDirectoriesFromText(const std::string& text) {
  std::vector<std::string> directories;
  // With "a", two newlines and "b", `end` is 1, 2 and 4: "a" is taken, the empty line skipped, and
  // "b" ends at the text's size without a newline.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    if (end > at) directories.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  SetFileAreaDirectories(std::move(directories));
}

// False for every folder until a list is set.
bool IsFileAreaDirectory(const std::string& folder) {
  return std::ranges::any_of(gFileAreaDirectories, [&](const std::string& directory) {
    return IsSameHostDirectory(folder, directory);
  });
}

}  // namespace braq
