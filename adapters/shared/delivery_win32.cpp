#include <windows.h>

#include <cstdio>
#include <functional>
#include <vector>

#include "shared/adapter_call.h"
#include "shared/delivery.h"

namespace braq {
namespace {

// Writes bytes into `target`; false with the reason when a piece cannot be written.
using CopyInto = std::function<bool(HANDLE target, std::string& problem)>;

bool WriteWhole(HANDLE target, const char* bytes, std::size_t length, std::string& problem) {
  while (length > 0) {
    const DWORD want = length < (1U << 20) ? static_cast<DWORD>(length) : (1U << 20);
    DWORD written = 0;
    if (!WriteFile(target, bytes, want, &written, nullptr) || written == 0) {
      problem = WindowsErrorText(GetLastError());
      return false;
    }
    bytes += written;
    length -= written;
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
  static unsigned counter = 0;
  for (int attempt = 0; attempt < 100; ++attempt) {
    wchar_t suffix[32];
    swprintf(suffix, 32, L".%lx%04x", GetCurrentProcessId(), ++counter & 0xFFFFU);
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

bool Deliver(const char* adapter, const std::string& name, const CopyInto& copy) {
  if (!MayReplace(adapter, name)) return false;
  std::wstring partial;
  bool marked = false;
  HANDLE file = CreatePartialFile(name, partial, marked);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, name.c_str(),
                 WindowsErrorText(GetLastError()).c_str());
    return false;
  }
  std::string problem;
  bool whole = copy(file, problem);
  if (whole) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;  // the times stay as they are (zero)
    whole = SetFileInformationByHandle(file, FileBasicInfo, &basic, sizeof basic) &&
            (!marked || MarkForDeletion(file, false));
    if (!whole) problem = WindowsErrorText(GetLastError());
  }
  CloseHandle(file);
  if (whole) {
    if (MoveFileExW(partial.c_str(), WideFromUtf8(name).c_str(), MOVEFILE_REPLACE_EXISTING))
      return true;
    problem = WindowsErrorText(GetLastError());
  }
  DeleteFileW(partial.c_str());  // already gone when it was still marked
  std::fprintf(stderr, "%s: %s not extracted: %s\n", adapter, name.c_str(), problem.c_str());
  return false;
}

bool IsPlainFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
         (information.dwFileAttributes &
          (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace

void* OpenMemberFile(const std::string& folder, const std::string& name) {
  const std::wstring wideFolder = WideFromUtf8(folder);
  WIN32_FIND_DATAW entry;
  HANDLE search = FindFirstFileW((wideFolder + L"\\*").c_str(), &entry);
  if (search == INVALID_HANDLE_VALUE) return nullptr;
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
  return found;
}

bool DeliverFromFile(const char* adapter, void* source, std::uint64_t offset, std::uint64_t length,
                     const std::string& name) {
  return Deliver(adapter, name, [&](HANDLE target, std::string& problem) {
    static char buffer[65536];
    while (length > 0) {
      const DWORD want = length < sizeof buffer ? static_cast<DWORD>(length) : sizeof buffer;
      OVERLAPPED at{};
      at.Offset = static_cast<DWORD>(offset);
      at.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      const BOOL read = ReadFile(source, buffer, want, &got, &at);
      if (!read || got == 0) {
        const DWORD error = read ? ERROR_HANDLE_EOF : GetLastError();
        problem = error == ERROR_HANDLE_EOF ? "the archive ends early" : WindowsErrorText(error);
        return false;
      }
      if (!WriteWhole(target, buffer, got, problem)) return false;
      offset += got;
      length -= got;
    }
    return true;
  });
}

bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name) {
  return Deliver(adapter, name, [&](HANDLE target, std::string& problem) {
    return WriteWhole(target, bytes.data(), bytes.size(), problem);
  });
}

}  // namespace braq
