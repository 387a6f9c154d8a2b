#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/files/descriptors.h"
#include "host/files/wide_text.h"
#include "shared/delivery.h"
#include "shared/error_text.h"

namespace braq {
namespace {

unsigned gPartialFiles = 0;  // how many this adapter has begun, for the next one's name

// A folder of the name is never replaced by a rename.
bool MayReplace(const char* adapter, const std::string& name) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(name).c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    std::fprintf(stderr, "%s: %s exists and is not a file; left alone\n", adapter, name.c_str());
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
// and marked for deletion, so whatever ends the adapter (TerminateProcess included) removes it.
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

bool DeliverWritten(const char* adapter, const std::string& name, const MemberWriter& write) {
  if (!MayReplace(adapter, name)) return false;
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
    std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, name.c_str(),
                 HostErrorText(static_cast<int>(error)).c_str());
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
  std::fprintf(stderr, "%s: %s not extracted: %s\n", adapter, name.c_str(), problem.c_str());
  return false;
}

}  // namespace braq
