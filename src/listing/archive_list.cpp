/*
 * Collects the file names that match a pattern and sorts them by byte value for access by position
 * from 1. BuildArchiveList searches, drops ambiguous names, then sorts.
 */
#include "listing/archive_list.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <utility>

#include "host/files/directory.h"

namespace braq {

int ArchiveCount(const ArchiveList& list) { return static_cast<int>(list.names.size()) - 1; }

const std::string& ArchiveName(const ArchiveList& list, int position) {
  // at() throws for a position past the end, and for a negative one, which the cast makes huge.
  return list.names.at(static_cast<std::size_t>(position));
}

void BuildArchiveList(const std::string& pattern, ArchiveList& list) {
  // Empties a reused list but keeps the unused slot 0, which ArchiveCount subtracts and
  // SortArchiveList skips.
  list.names.assign(1, std::string());
  DirectorySearch search = StartDirectorySearchOrStop(pattern);
  list.caseVariants = std::move(search.caseVariants);
  std::unordered_set<std::string> ambiguous;
  for (const CaseVariants& variants : list.caseVariants) ambiguous.insert(variants.dosName);
  for (std::string name = FindNextMatch(search); !name.empty(); name = FindNextMatch(search)) {
    if (!ambiguous.contains(name)) list.names.push_back(std::move(name));
  }
  SortArchiveList(list);
}

void SortArchiveList(ArchiveList& list) {
  std::sort(list.names.begin() + 1, list.names.end(),
            [](const std::string& a, const std::string& b) { return CompareText(a, b) < 0; });
}

int CompareText(const std::string& a, const std::string& b) {
  const std::size_t common = std::min(a.size(), b.size());
  // With equal starts the length decides: "AB" against "ABC" gives -1.
  const int order = common == 0 ? 0 : std::memcmp(a.data(), b.data(), common);
  if (order != 0) return order;
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace braq
