// Delivering a member into the current directory: its bytes go into a fresh
// hidden file beside the final name, renamed over that name only once whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace braq {

// One line on stderr naming archive and member when `size` is over kMemberLimit.
bool WithinMemberLimit(const char* adapter, const std::string& archive, const std::string& member,
                       std::uint64_t size);

// The first regular file at the top of the folder `folderFd` whose name is `name` without
// regard to case, opened for reading without following a link, so that what is checked
// through it is what gets copied; -1 when there is none.
int OpenFolderMember(int folderFd, const std::string& name);

// Copies `length` bytes of `source` from `offset` into `name`. False, with one
// line on stderr, when they cannot all be read or written; nothing is left then.
bool DeliverMember(const char* adapter, int source, off_t offset, std::uint64_t length,
                   const std::string& name);

}  // namespace braq
