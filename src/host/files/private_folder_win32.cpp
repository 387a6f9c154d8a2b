/*
 * Makes folders under random names in a temporary directory and removes trees from the bottom up.
 * MakePrivateFolder takes its base from TemporaryBase and tries names until one is new;
 * MakeFreshFolder clears the given path first and then creates it. Removal passes over steps that
 * fail, so a folder that cannot be deleted stays and makes the CreateDirectoryW in MakeFreshFolder
 * fail.
 */
#include <windows.h>

#include <algorithm>
#include <random>

#include "host/files/private_folder.h"
#include "host/files/wide_text.h"

namespace braq {

namespace {

constexpr int kAttempts = 100;

bool IsPlainPath(const std::wstring& path) {
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return false;
  // The check starts at the backslash, as the drive's colon is not among the allowed characters.
  return std::all_of(path.begin() + 2, path.end(),
                     [](wchar_t c) {
                       return (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
                              (c >= L'0' && c <= L'9') || c == L'\\' || c == L'.' || c == L'_' ||
                              c == L'-';
                     }) &&
         ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
}

// The user's temporary folder, else Windows' own when that one's path is not plain.
std::wstring TemporaryBase() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  // When the buffer is too small the call returns the size it needs; that counts as no path, and
  // the Windows folder is used.
  std::wstring base(buffer, length > 0 && length <= MAX_PATH ? length : 0);
  if (!IsPlainPath(base)) {
    length = GetWindowsDirectoryW(buffer, MAX_PATH);
    base = std::wstring(buffer, length > 0 && length < MAX_PATH ? length : 0) + L"\\Temp";
  }
  while (base.size() > 3 && base.back() == L'\\') base.pop_back();
  return base;
}

// Empties the folder but leaves the folder itself for the caller to remove.
void RemoveTree(const std::wstring& folder) {
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                          FindExSearchNameMatch, nullptr, 0);
  if (listing != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring name = entry.cFileName;
      // Descending into "." would go round in the same folder, and ".." would leave the tree. The
      // continue still reaches FindNextFileW, as that is the loop's test.
      if (name == L"." || name == L"..") continue;
      const std::wstring path = folder + L"\\" + name;
      const DWORD attributes = entry.dwFileAttributes;
      // Windows refuses to delete an entry that is read-only.
      if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(path.c_str(), attributes & ~DWORD{FILE_ATTRIBUTE_READONLY});
      if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        DeleteFileW(path.c_str());
      } else {
        // A directory link goes as the link; only a real folder is emptied first.
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) RemoveTree(path);
        RemoveDirectoryW(path.c_str());
      }
    } while (FindNextFileW(listing, &entry));
    FindClose(listing);
  }
}

}  // namespace

std::string MakePrivateFolder(const char* prefix) {
  const std::wstring base = TemporaryBase();
  std::random_device entropy;
  constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = std::string(prefix) + "-";
    // sizeof counts the closing zero, so 37 - 1 leaves the 36 digits to choose from.
    for (int i = 0; i < 12; ++i) name += kDigits[entropy() % (sizeof kDigits - 1)];
    const std::wstring folder = base + L"\\" + WideFromUtf8(name);
    // The default security of the user's temporary folder: no one else may look in.
    if (CreateDirectoryW(WidePath(Utf8FromWide(folder)).c_str(), nullptr))
      return Utf8FromWide(folder);
    // Only a name already taken is worth another try; a different error ends the search at once.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

void RemovePrivateFolder(const std::string& folder) {
  if (folder.empty()) return;
  const std::wstring path = WidePath(folder);
  RemoveTree(path);
  RemoveDirectoryW(path.c_str());
}

bool MakeFreshFolder(const std::string& path) {
  RemovePrivateFolder(path);
  return CreateDirectoryW(WidePath(path).c_str(), nullptr) != 0;
}

}  // namespace braq
