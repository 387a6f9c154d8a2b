// Folders of the program's own under the temporary directory, for files no one else may see.
#pragma once

#include <string>

namespace braq {

// A fresh folder (mode 0700) under TMPDIR, else /tmp; on Windows under the user's temporary
// folder, else Windows' own. Its path holds only letters, digits and "/._-" (on Windows a drive,
// "\\" and "._-"), so it may be written into other programs' settings as it stands. Empty when
// none can be made (LastHostError() tells why).
std::string MakePrivateFolder(const char* prefix);

// Removes the folder and everything in it, links as links, opening up folders
// that were left without permissions.
void RemovePrivateFolder(const std::string& folder);

// A fresh, empty folder (mode 0700) at `path`, whatever stood there removed first as
// RemovePrivateFolder removes it. False when it cannot be made (LastHostError() tells why).
bool MakeFreshFolder(const std::string& path);

}  // namespace braq
