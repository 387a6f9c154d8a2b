#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include "host/files/delivery.h"
#include "host/files/descriptors.h"
#include "host/files/wide_text.h"
#include "host/session/host_errors.h"

namespace braq {
namespace {

unsigned gPartialFiles = 0;  // how many this process has begun, for the next one's name

// A folder of the name is never replaced by a rename.
bool MayReplace(const std::string& name, std::string& problemLine) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    problemLine = name + " exists and is not a file; left alone";
    return false;
  }
  return true;
}

bool MarkForDeletion(HANDLE file, bool deleted) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = deleted ? TRUE : FALSE;
  return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition);
}

// CREATE_NEW follows no link that stands in the way. While it is written the file is hidden
// and marked for deletion, so whatever ends the process (TerminateProcess included) removes it.
HANDLE CreatePartialFile(const std::string& name, std::wstring& partial, bool& marked) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    swprintf(suffix, 32, L".%lx%04x", GetCurrentProcessId(), ++gPartialFiles & 0xFFFFU);
    partial = L"." + WideFromUtf8(name) + suffix;
    HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      marked = MarkForDeletion(file, true);
      return file;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) return INVALID_HANDLE_VALUE;
  }
  return INVALID_HANDLE_VALUE;
}

// Whole: the file shown (not hidden, its times left as they are) and no longer marked.
bool Finish(HANDLE file, bool marked) {
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) &&
         (!marked || MarkForDeletion(file, false));
}

}  // namespace

bool DeliverWritten(const std::string& name, const MemberWriter& write, std::string& problemLine) {
  if (!MayReplace(name, problemLine)) return false;
  std::wstring partial;
  bool marked = false;
  HANDLE file = CreatePartialFile(name, partial, marked);
  // The writer's C runtime descriptor over the handle; closing it closes the handle.
  const int target = file == INVALID_HANDLE_VALUE
                         ? -1
                         : _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
  if (target < 0) {
    const DWORD error = file == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_TOO_MANY_OPEN_FILES;
    if (file != INVALID_HANDLE_VALUE) {
      CloseHandle(file);
      DeleteFileW(partial.c_str());  // already gone when it was marked
    }
    problemLine = "cannot write " + name + ": " + HostErrorText(static_cast<int>(error));
    return false;
  }
  std::string problem;
  bool whole = write(target, problem);
  if (whole && !Finish(file, marked)) {
    problem = HostErrorText(static_cast<int>(GetLastError()));
    whole = false;
  }
  CloseDescriptor(target);
  if (whole) {
    if (MoveFileExW(partial.c_str(), WideFromUtf8(name).c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    problem = HostErrorText(static_cast<int>(GetLastError()));
  }
  DeleteFileW(partial.c_str());  // already gone when it was still marked
  problemLine = name + " not extracted: " + problem;
  return false;
}

}  // namespace braq
