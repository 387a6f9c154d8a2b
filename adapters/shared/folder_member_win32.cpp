#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/files/wide_text.h"
#include "shared/folder_member.h"
#include "shared/names.h"

namespace braq {
namespace {

// No folder, no reparse point, no device.
bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

int OpenFolderMember(const std::string& folder, const std::string& name) {
  const std::wstring wideFolder = WideFromUtf8(folder);
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return -1;
  HANDLE found = nullptr;
  do {
    if (!SameIgnoringCase(Utf8FromWide(entry.cFileName), name)) continue;
    // Opened as itself, never through a link; checked through the handle that is then copied.
    HANDLE file = CreateFileW((wideFolder + L"\\" + entry.cFileName).c_str(), GENERIC_READ,
                              FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    if (IsPlainFile(file)) {
      found = file;
      break;
    }
    CloseHandle(file);
  } while (FindNextFileW(search, &entry));
  FindClose(search);
  if (found == nullptr) return -1;
  // A C runtime descriptor over the handle, as the host's descriptors are; closing it closes both.
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(found), _O_RDONLY | _O_BINARY);
  if (fd < 0) CloseHandle(found);
  return fd;
}

}  // namespace braq
