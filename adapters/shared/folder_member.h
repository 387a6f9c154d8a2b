// A member a tool left in its work folder, found as the archive's own listing would match it.
#pragma once

#include <string>

namespace braq {

// The first regular file at the top of `folder` whose name is `name` without regard to case,
// opened for reading as itself, never through a link (nor the folder through one), so that
// what is checked through it is what gets copied: a host descriptor (host/files/descriptors.h),
// or -1 when there is none.
int OpenFolderMember(const std::string& folder, const std::string& name);

}  // namespace braq
