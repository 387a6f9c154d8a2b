/*
 * Builds the list around the Windows folder the system reports, pointing the home and temporary
 * variables at the private folder.
 */
#include <windows.h>

#include "host/files/wide_text.h"
#include "jail/jail_environment.h"

namespace braq {

// Windows' own folder, which programs find their system libraries and settings by.
std::vector<std::string> JailEnvironment(const std::string& privateFolder) {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemWindowsDirectoryW(folder, MAX_PATH);
  // Zero means failure, and MAX_PATH or more means the buffer was too small; either way the usual
  // path stands in.
  const std::string windows = length > 0 && length < MAX_PATH
                                  ? Utf8FromWide(std::wstring(folder, length))
                                  : std::string("C:\\Windows");
  return {"PATH=" + windows + "\\System32;" + windows,
          "SystemRoot=" + windows,
          "HOME=" + privateFolder,
          "TEMP=" + privateFolder,
          "TMP=" + privateFolder,
          "USERPROFILE=" + privateFolder};
}

}  // namespace braq
