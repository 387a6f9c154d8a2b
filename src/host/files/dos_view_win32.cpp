// A DOS path's drive is the Windows drive of that letter: no mapping of drives, the current
// drive and directory are Windows' own. Names are code page 437 bytes, matched without regard to
// case; only entries whose upper-cased name is an 8.3 name are seen, never by their short names.
#include <windows.h>

#include <string_view>

#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/files/wide_text.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// "X:\..." of a path Windows gives, without the prefix of a long one; empty for any other form.
std::wstring DrivePathOf(std::wstring path) {
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  if (path.size() < 3 || path[1] != L':' || path[2] != L'\\') return {};
  const wchar_t letter = path[0] >= L'a' && path[0] <= L'z' ? path[0] - L'a' + L'A' : path[0];
  if (letter < L'A' || letter > L'Z') return {};
  path[0] = letter;
  return path;
}

std::vector<std::string> SplitBelowRoot(const std::wstring& drivePath) {
  std::vector<std::string> parts;
  std::size_t at = 3;
  while (at < drivePath.size()) {
    std::size_t end = drivePath.find(L'\\', at);
    if (end == std::wstring::npos) end = drivePath.size();
    if (end > at) parts.push_back(Utf8FromWide(drivePath.substr(at, end - at)));
    at = end + 1;
  }
  return parts;
}

DrivePlace PlaceOfDrivePath(const std::wstring& drivePath) {
  const char drive = static_cast<char>(drivePath[0]);
  return DrivePlace{drive, std::string{drive, ':', '\\'}, SplitBelowRoot(drivePath)};
}

// The entries of a directory that match a wide pattern, one call per entry; false when the
// directory (or, for a plain name, the entry) is not there. Other failures stop the run.
template <class Visit>
bool ForEachEntry(const std::string& directory, const std::wstring& pattern, Visit&& visit) {
  WIN32_FIND_DATAW entry{};
  const HANDLE listing = FindFirstFileExW(
      WidePath(HostPathIn(directory, Utf8FromWide(pattern))).c_str(), FindExInfoBasic, &entry,
      FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (listing == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return pattern == L"*";
    if (error == ERROR_PATH_NOT_FOUND || error == ERROR_DIRECTORY || error == ERROR_INVALID_NAME)
      return false;
    StopForHostError(static_cast<int>(error));
  }
  do {
    visit(entry);
  } while (FindNextFileW(listing, &entry));
  const DWORD error = GetLastError();
  FindClose(listing);
  if (error != ERROR_NO_MORE_FILES) StopForHostError(static_cast<int>(error));
  return true;
}

// The DOS name an entry shows, upper-cased; none when its name is no such name at all.
std::optional<std::string> UpperDosBytes(const wchar_t* hostName) {
  const std::wstring_view name(hostName);
  if (name.size() > kLongestDosName) return std::nullopt;
  std::optional<std::string> bytes = Cp437FromWide(name);
  if (bytes) *bytes = UpperCase(*bytes);
  return bytes;
}

// An ordinary file as DOS's search sees one: no directory, neither hidden nor system; a link
// counts as what it leads to.
bool IsOrdinaryFile(const std::string& directory, const WIN32_FIND_DATAW& entry) {
  constexpr DWORD kNotOrdinary = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN |
                                 FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE;
  if ((entry.dwFileAttributes & kNotOrdinary) != 0) return false;
  if ((entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return true;
  return IsHostRegularFile(HostPathIn(directory, Utf8FromWide(entry.cFileName)));
}

}  // namespace

std::optional<std::string> DriveRoot(char drive) {
  if (drive < 'A' || drive > 'Z' || (GetLogicalDrives() & (DWORD{1} << (drive - 'A'))) == 0)
    return std::nullopt;
  return std::string{drive, ':', '\\'};
}

CurrentPlace FindCurrentPlace() {
  CurrentPlace place;
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(buffer.size()), buffer.data());
    if (length == 0) StopForHostError(LastHostError());
    if (length < buffer.size()) {
      buffer.resize(length);
      break;
    }
    buffer.resize(length);
  }
  const std::wstring drivePath = DrivePathOf(buffer);
  place.directory = Utf8FromWide(drivePath.empty() ? buffer : drivePath);
  if (drivePath.empty()) return place;  // a share: the current directory is on no drive
  DrivePlace onDrive = PlaceOfDrivePath(drivePath);
  place.drive = onDrive.drive;
  place.root = std::move(onDrive.root);
  place.components = std::move(onDrive.components);
  return place;
}

std::string HostPathIn(const std::string& directory, const std::string& hostName) {
  if (directory.empty() || directory.back() == '\\' || directory.back() == '/')
    return directory + hostName;
  return directory + '\\' + hostName;
}

// Windows finds a name without regard to case, and by its short name too: of the entries it
// gives, only those whose own name upper-cases to the DOS name count.
std::optional<std::string> FindHostName(const std::string& directory, const std::string& dosName) {
  std::optional<std::string> smallest;  // as code page 437 bytes
  std::wstring hostName;
  ForEachEntry(directory, WideFromCp437(dosName), [&](const WIN32_FIND_DATAW& entry) {
    if (smallest == dosName) return;  // the exact name wins
    const std::optional<std::string> bytes = Cp437FromWide(entry.cFileName);
    if (!bytes || UpperCase(*bytes) != dosName) return;
    if (*bytes == dosName || !smallest || *bytes < *smallest) {
      smallest = *bytes;
      hostName = entry.cFileName;
    }
  });
  if (!smallest) return std::nullopt;
  return Utf8FromWide(hostName);
}

DosMatches FindMatchingFilesOrStop(const std::string& dosPattern) {
  DosMatches found;
  found.place = FindDosPlaceOrStop(dosPattern);
  if (!found.place.directoryFound || found.place.name.empty()) return found;
  std::vector<ListedEntry> seen;
  const DosWildcard wildcard = MakeDosWildcard(found.place.name);
  const bool listed = ForEachEntry(found.place.directory, L"*", [&](const WIN32_FIND_DATAW& entry) {
    const std::optional<std::string> dosName = UpperDosBytes(entry.cFileName);
    if (!dosName || !MatchesDosWildcard(*dosName, wildcard) || !IsDosName(*dosName)) return;
    seen.push_back(
        {{*dosName, Utf8FromWide(entry.cFileName)}, IsOrdinaryFile(found.place.directory, entry)});
  });
  if (!listed) {
    found.place.directoryFound = false;
    return found;
  }
  std::unordered_map<std::string, std::string> hostNames;
  found.matches = OrdinaryOnce(seen, hostNames, found.caseVariants);
  return found;
}

std::optional<DrivePlace> DrivePlaceOf(const std::string& hostDirectory) {
  const HANDLE handle = CreateFileW(WidePath(hostDirectory).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  std::wstring resolved(MAX_PATH, L'\0');
  DWORD length = GetFinalPathNameByHandleW(handle, resolved.data(),
                                           static_cast<DWORD>(resolved.size()), VOLUME_NAME_DOS);
  if (length >= resolved.size()) {
    resolved.resize(length);
    length = GetFinalPathNameByHandleW(handle, resolved.data(), static_cast<DWORD>(resolved.size()),
                                       VOLUME_NAME_DOS);
  }
  CloseHandle(handle);
  if (length == 0 || length >= resolved.size()) return std::nullopt;
  resolved.resize(length);
  const std::wstring drivePath = DrivePathOf(resolved);
  if (drivePath.empty()) return std::nullopt;
  return PlaceOfDrivePath(drivePath);
}

std::optional<std::string> DosBytesOf(const std::string& hostName) {
  return Cp437FromWide(WideFromUtf8(hostName));
}

bool IsReadOnlyFile(const std::string& hostPath) {
  const DWORD attributes = GetFileAttributesW(WidePath(hostPath).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0;
}

}  // namespace braq
