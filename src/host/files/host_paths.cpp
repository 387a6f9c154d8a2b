/*
 * Cuts a list at each separator and keeps only the entries that hold text.
 */
#include "host/files/host_paths.h"

namespace braq {

std::vector<std::string> SplitList(const std::string& list, char separator) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(separator, start);
    if (end == std::string::npos) end = list.size();
    if (end > start) entries.push_back(list.substr(start, end - start));
    // The last end is size(), so start passes it and the loop stops.
    start = end + 1;
  }
  return entries;
}

}  // namespace braq
