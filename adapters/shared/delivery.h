// Delivering a member into the current directory: its bytes go into a fresh
// hidden file beside the final name, renamed over that name only once whole.
#pragma once

#include <cstdint>
#include <string>

#ifndef _WIN32
#include <sys/types.h>
#endif

namespace braq {

// One line on stderr naming archive and member when `size` is over kDescriptionLimit.
bool WithinMemberLimit(const char* adapter, const std::string& archive, const std::string& member,
                       std::uint64_t size);

#ifndef _WIN32
// The first regular file at the top of the folder `folderFd` whose name is `name` without
// regard to case, opened for reading without following a link, so that what is checked
// through it is what gets copied; -1 when there is none.
int OpenFolderMember(int folderFd, const std::string& name);

// Copies `length` bytes of `source` from `offset` into `name`. False, with one
// line on stderr, when they cannot all be read or written; nothing is left then.
bool DeliverMember(const char* adapter, int source, off_t offset, std::uint64_t length,
                   const std::string& name);
#else
// The same on Windows with file handles: a regular file (no folder, no reparse point, no
// device) at the top of `folder`, opened without following a link; nullptr when there is none.
void* OpenMemberFile(const std::string& folder, const std::string& name);

// Copies `length` bytes of the file handle `source` from `offset` into `name`, as above. The
// partial file is marked for deletion while it is written, so a killed adapter leaves none.
bool DeliverFromFile(const char* adapter, void* source, std::uint64_t offset, std::uint64_t length,
                     const std::string& name);
bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name);
#endif

}  // namespace braq
