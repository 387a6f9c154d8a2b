// The hold is a named mutex of the board directory: no file or lock is left on the directory
// (an exclusive handle on it would refuse the program's own listings there), no child program
// inherits it, and the kernel drops it with the process however that ends.
#include <windows.h>

#include <cstdio>

#include "host/files/wide_text.h"
#include "host/session/board_lock.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

HANDLE gHold = nullptr;

// The directory as the file system names it (links, junctions and substituted drives resolved),
// in capitals: every way of reaching one board gives one name.
std::wstring CanonicalCurrentDirectory() {
  const HANDLE directory = CreateFileW(L".", FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (directory == INVALID_HANDLE_VALUE) StopForHostError(LastHostError());
  std::wstring path(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()),
                                           VOLUME_NAME_NT);
  if (length >= path.size()) {
    path.resize(length);
    length = GetFinalPathNameByHandleW(directory, path.data(), static_cast<DWORD>(path.size()),
                                       VOLUME_NAME_NT);
  }
  const DWORD error = GetLastError();
  CloseHandle(directory);
  if (length == 0 || length >= path.size()) StopForHostError(static_cast<int>(error));
  path.resize(length);
  CharUpperBuffW(path.data(), length);
  return path;
}

// Object names are short and hold no backslash: the path's 64-bit FNV-1a hash stands for it.
std::wstring MutexName(const std::wstring& path) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const wchar_t c : path) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  wchar_t name[64];
  std::swprintf(name, 64, L"Global\\braq-board-%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace

bool HoldBoardDirectory() {
  if (gHold != nullptr) return true;
  const HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(CanonicalCurrentDirectory()).c_str());
  if (mutex == nullptr) {
    // Made by another user's run, which holds it for as long as it exists.
    if (GetLastError() == ERROR_ACCESS_DENIED) return false;
    StopForHostError(LastHostError());
  }
  const DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    gHold = mutex;
    return true;
  }
  const DWORD error = GetLastError();
  CloseHandle(mutex);
  if (waited == WAIT_TIMEOUT) return false;
  StopForHostError(static_cast<int>(error));
}

// A mutex does not tell who holds it.
std::string BoardHeldLine() {
  std::wstring folder(MAX_PATH, L'\0');
  const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  folder.resize(length < folder.size() ? length : 0);
  const std::string name = folder.empty() ? "This board directory" : Utf8FromWide(folder);
  return name + " is held by another braq run; this run changes nothing";
}

}  // namespace braq
