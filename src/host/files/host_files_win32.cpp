// The Windows calls under the program's files.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/files/descriptors.h"
#include "host/files/host_files.h"
#include "host/files/wide_text.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A link of Windows' making (symbolic link, junction) rather than a file behind a filter.
bool IsLink(DWORD attributes, DWORD reparseTag) {
  return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsReparseTagNameSurrogate(reparseTag);
}

// The attributes of the entry itself and its link tag; none when nothing is there.
std::optional<FILE_ATTRIBUTE_TAG_INFO> OwnAttributes(const std::string& hostPath) {
  const HANDLE handle = CreateFileW(
      WidePath(hostPath).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return std::nullopt;
    StopForHostError(static_cast<int>(error));
  }
  FILE_ATTRIBUTE_TAG_INFO information{};
  const bool known = GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information,
                                                  sizeof information) != 0;
  const DWORD error = GetLastError();
  CloseHandle(handle);
  if (!known) StopForHostError(static_cast<int>(error));
  return information;
}

void StopClosing(HANDLE handle, RunError error) {
  CloseHandle(handle);
  RunTimeStop(error);
}

}  // namespace

int OpenHostFileOrStop(const std::string& hostPath, HostOpen how, bool create) {
  const DWORD access = how == HostOpen::TextOut ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
  // A text is never read or written through a link: the link itself is opened, and refused below.
  const DWORD flags = how == HostOpen::Record ? 0 : FILE_FLAG_OPEN_REPARSE_POINT;
  // Nothing is denied to other programs, as with the POSIX host; the handle is never inherited.
  const HANDLE handle =
      CreateFileW(WidePath(hostPath).c_str(), access, kShareAll, nullptr,
                  create ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) StopForHostError(LastHostError());
  // DOS refuses to open a directory or a device as a file.
  FILE_ATTRIBUTE_TAG_INFO information{};
  if (GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &information,
                                   sizeof information) == 0) {
    const DWORD error = GetLastError();
    CloseHandle(handle);
    StopForHostError(static_cast<int>(error));
  }
  if (GetFileType(handle) != FILE_TYPE_DISK ||
      (information.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      IsLink(information.FileAttributes, information.ReparseTag)) {
    StopClosing(handle, RunError::PathFileAccessError);
  }
  const int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY);
  if (descriptor < 0) StopClosing(handle, RunError::TooManyFiles);
  return descriptor;
}

int WriteHostFileAt(int descriptor, const std::string& bytes, std::int64_t offset) {
  return WriteAllAt(descriptor, bytes.data(), bytes.size(), offset);
}

// A link goes, never what it leads to: a directory link is removed as the directory entry it is.
int RemoveHostFile(const std::string& hostPath) {
  const std::wstring path = WidePath(hostPath);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return static_cast<int>(GetLastError());
  const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(path.c_str())
                                                                    : DeleteFileW(path.c_str());
  return removed ? 0 : static_cast<int>(GetLastError());
}

void MakeHostFileWritable(const std::string& hostPath) {
  const std::wstring path = WidePath(hostPath);
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES ||
      (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      (attributes & FILE_ATTRIBUTE_READONLY) == 0) {
    return;
  }
  const DWORD rest = attributes & ~DWORD{FILE_ATTRIBUTE_READONLY};
  (void)SetFileAttributesW(path.c_str(), rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL);
}

EntryKind HostEntryKind(const std::string& hostPath) {
  const std::optional<FILE_ATTRIBUTE_TAG_INFO> own = OwnAttributes(hostPath);
  if (!own) return EntryKind::None;
  if (IsLink(own->FileAttributes, own->ReparseTag)) return EntryKind::Other;
  if ((own->FileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Directory;
  return (own->FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0 ? EntryKind::Other
                                                            : EntryKind::RegularFile;
}

}  // namespace braq
