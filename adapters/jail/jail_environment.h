// The whole environment a jailed program gets, the same whatever the adapter's caller had: none
// of the caller's variables (a secret among them), none of the tools' own settings that could
// undo their safe switches (ARJ_SW, UNZIP, UNZIPOPT).
#pragma once

#include <string>
#include <vector>

namespace braq {

// POSIX: PATH of the system's folders, LANG and LC_ALL C.UTF-8, TZ UTC, and HOME and TMPDIR the
// private folder. Windows: PATH of the system's folders, SystemRoot, and HOME, TEMP, TMP and
// USERPROFILE the private folder.
std::vector<std::string> JailEnvironment(const std::string& privateFolder);

}  // namespace braq
