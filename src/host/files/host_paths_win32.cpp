/*
 * Looks up paths and programs on Windows. The questions about a path open it through
 * FollowedInformation and judge what the handle reports, so a link is judged by its target. A
 * search runs from FindOnPath through PathFolders and SplitList to FindInFolders, which puts each
 * candidate to IsExecutableFile: the ending first, then the file itself.
 */
#include <windows.h>

#include <cstdlib>

#include "host/files/host_paths.h"
#include "host/files/wide_text.h"

namespace braq {

namespace {

// What the path leads to, a link followed; none when nothing is there.
std::optional<BY_HANDLE_FILE_INFORMATION> FollowedInformation(const std::string& path) {
  // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened at all; without
  // FILE_FLAG_OPEN_REPARSE_POINT the open goes through a link to its target.
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION information{};
  // A device name can open too; the disk test keeps it from passing as a regular file.
  const bool known = GetFileInformationByHandle(handle, &information) != 0 &&
                     GetFileType(handle) == FILE_TYPE_DISK;
  CloseHandle(handle);
  if (!known) return std::nullopt;
  return information;
}

std::optional<DWORD> FollowedAttributes(const std::string& path) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> information = FollowedInformation(path);
  if (!information) return std::nullopt;
  return information->dwFileAttributes;
}

// Only the text is folded to capitals, so the ending must be given in capitals: "run.exe" matches
// ".EXE". Characters outside a to z are compared as they are.
bool EndsWithNoCase(const std::string& text, const char* ending) {
  const std::size_t length = std::char_traits<char>::length(ending);
  if (text.size() < length) return false;
  for (std::size_t i = 0; i < length; ++i) {
    char c = text[text.size() - length + i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != ending[i]) return false;
  }
  return true;
}

bool HasFolderPart(const std::string& name) {
  // The colon counts too: "C:tool" names a place on a drive and is not searched for in PATH.
  return name.find_first_of("\\/:") != std::string::npos;
}

// The program kinds Windows starts by their name alone, as cmd.exe tries them.
constexpr const char* kProgramEndings[] = {".COM", ".EXE", ".BAT", ".CMD"};

}  // namespace

bool IsHostDirectory(const std::string& path) {
  const std::optional<DWORD> attributes = FollowedAttributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool IsHostRegularFile(const std::string& path) {
  const std::optional<DWORD> attributes = FollowedAttributes(path);
  return attributes && (*attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsSameHostDirectory(const std::string& a, const std::string& b) {
  const std::optional<BY_HANDLE_FILE_INFORMATION> first = FollowedInformation(a);
  const std::optional<BY_HANDLE_FILE_INFORMATION> second = FollowedInformation(b);
  return first && second && (first->dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
         first->dwVolumeSerialNumber == second->dwVolumeSerialNumber &&
         first->nFileIndexHigh == second->nFileIndexHigh &&
         first->nFileIndexLow == second->nFileIndexLow;
}

// Windows has no permission to run: a program is a regular file of a kind it starts.
bool IsExecutableFile(const std::string& path) {
  for (const char* ending : kProgramEndings) {
    if (EndsWithNoCase(path, ending)) return IsHostRegularFile(path);
  }
  return false;
}

// An entry of PATH may stand in quotes.
std::vector<std::string> PathFolders() {
  const std::string path = Utf8FromWide(EnvironmentVariable(L"PATH"));
  if (!path.empty()) {
    std::vector<std::string> folders = SplitList(path, ';');
    for (std::string& folder : folders) {
      // The size test keeps a lone quote from being taken as both ends. An entry of just two
      // quotes becomes empty here, and FindInFolders skips it.
      if (folder.size() >= 2 && folder.front() == '"' && folder.back() == '"')
        folder = folder.substr(1, folder.size() - 2);
    }
    return folders;
  }
  // An empty PATH is treated like one that is not set.
  const std::string windows = Utf8FromWide(EnvironmentVariable(L"SystemRoot"));
  if (windows.empty()) return {"C:\\Windows\\system32", "C:\\Windows"};
  return {windows + "\\system32", windows};
}

std::string FindOnPath(const std::string& name) { return FindInFolders(name, PathFolders()); }

// A name without an ending is tried with each ending of a program in turn, in each folder.
std::string FindInFolders(const std::string& name, const std::vector<std::string>& folders) {
  const std::size_t dot = name.rfind('.');
  const std::size_t folderEnd = name.find_last_of("\\/");
  // A dot in a folder's name is no ending: in "C:\v1.2\tool" the last dot is at 5 and the last
  // separator at 7, so the endings are tried.
  const bool hasEnding =
      dot != std::string::npos && (folderEnd == std::string::npos || dot > folderEnd);
  const auto inFolder = [&](const std::string& base) -> std::string {
    if (hasEnding) return IsExecutableFile(base) ? base : std::string();
    // A folder is tried with all endings before the next folder, so "tool.CMD" in the first wins
    // over "tool.EXE" in the second.
    for (const char* ending : kProgramEndings) {
      if (IsExecutableFile(base + ending)) return base + ending;
    }
    return {};
  };
  if (HasFolderPart(name)) return inFolder(name);
  for (const std::string& folder : folders) {
    // An empty folder would turn the name into "\tool", a path from the root of the current drive.
    if (folder.empty()) continue;
    const std::string separator = folder.back() == '\\' || folder.back() == '/' ? "" : "\\";
    if (std::string found = inFolder(folder + separator + name); !found.empty()) return found;
  }
  return {};
}

// Windows names the running program's file itself.
void NoteProgramAsStarted(const char*) {}

std::string RunningProgramFile() {
  std::wstring file(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
    if (length == 0) return {};
    // A name that does not fit fills the buffer and gives its full size as the length, so only a
    // smaller length means a whole name. The buffer grows from 260 to 520 and on.
    if (length < file.size()) return Utf8FromWide(file.substr(0, length));
    file.resize(file.size() * 2);
  }
}

std::string RunningProgramFolder() {
  const std::string file = RunningProgramFile();
  const std::size_t slash = file.rfind('\\');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace braq
