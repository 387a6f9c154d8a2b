// The sorted list of the archives that match a wildcard in one directory.
#pragma once

#include <string>
#include <vector>

#include "host/files/dos_view.h"

namespace braq {

// Names at positions 1 to Count; position 0 is never used. A name that several host names fold
// to is left out, for an upload beside the sysop's file must not pass for it: such names are
// kept aside with their host names.
struct ArchiveList {
  std::vector<std::string> names{std::string()};
  std::vector<CaseVariants> caseVariants;
};

int ArchiveCount(const ArchiveList& list);
const std::string& ArchiveName(const ArchiveList& list, int position);

void BuildArchiveList(const std::string& pattern, ArchiveList& list);

// Ascending by CompareText. The names of one directory are distinct and
// CompareText orders distinct texts strictly, so any correct sort gives the
// list that a gap-halving exchange sort would.
void SortArchiveList(ArchiveList& list);

// The program's one comparison of texts: bytes as unsigned values, the first
// difference decides, a proper prefix is the smaller. Negative, 0 or positive.
int CompareText(const std::string& a, const std::string& b);

}  // namespace braq
