#include <windows.h>

#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/dos_view_notes.h"
#include "host/files/wide_text.h"

namespace braq {

std::string DriveMappingWords(char) { return {}; }

std::vector<std::string> UnseenFilesOfType(const std::string& hostDirectory,
                                           const std::string& extension) {
  std::vector<std::string> unseen;
  WIN32_FIND_DATAW entry{};
  const HANDLE listing =
      FindFirstFileExW(WidePath(HostPathIn(hostDirectory, "*")).c_str(), FindExInfoBasic, &entry,
                       FindExSearchNameMatch, nullptr, 0);
  if (listing == INVALID_HANDLE_VALUE) return unseen;
  // Hidden and system files are no ordinary files: DOS never shows them, whatever the name.
  constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE |
                                 FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM;
  do {
    const std::string name = Utf8FromWide(entry.cFileName);
    const std::optional<std::string> bytes = Cp437FromWide(entry.cFileName);
    // A name with a character code page 437 lacks is no DOS name, whatever its length.
    const bool neverShown = bytes ? IsUnseenNameOfType(UpperCase(*bytes), extension)
                                  : HasExtension(UpperCase(name), extension);
    if ((entry.dwFileAttributes & kNotOrdinary) == 0 && neverShown)
      unseen.push_back(HostPathIn(hostDirectory, name));
  } while (FindNextFileW(listing, &entry));
  FindClose(listing);
  return unseen;
}

}  // namespace braq
