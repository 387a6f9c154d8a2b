// The host's file system seen as DOS sees it: drives, case-insensitive paths,
// 8.3 names, attributes. Every file operation of the program goes through it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace braq {

// The host path of a DOS path. Directories and the last component are looked
// up case-insensitively (the exact name first, else the byte-smallest host name
// that equals it when upper-cased); a last component that is not there keeps
// the name as given. `exists` tells whether the whole path was found.
struct HostPath {
  std::string path;
  bool exists = false;
  bool directoryMissing = false;  // some directory on the way is not there
};
// Ends the run with "Device unavailable" for a drive that does not exist and
// "Bad file name" for a path no DOS name may be.
HostPath HostPathOfOrStop(const std::string& dosPath);
// The same without ending the run: nothing for such a path.
std::optional<HostPath> HostPathOf(const std::string& dosPath);

// A DOS-looking word of a command line (it holds a backslash, or begins with a
// drive letter and a colon) as the host path; other words as they stand.
bool LooksLikeDosPath(const std::string& word);

// DOS's read-only attribute: no write permission bit at all (on Windows the attribute itself).
bool IsReadOnlyFile(const std::string& hostPath);

// Why the DOS view refuses a path.
enum class DosRefusal { None, NoSuchDrive, BadName };

// Where a DOS path leads: the host directory that holds its last part, and that
// part as a DOS name (empty when the path names the directory itself).
struct DosPlace {
  std::string directory;
  bool directoryFound = false;
  std::string name;
  DosRefusal refusal = DosRefusal::None;  // when not None, nothing else is set
};
DosPlace FindDosPlace(const std::string& dosPath);
// The same; a refused path ends the run as HostPathOfOrStop does.
DosPlace FindDosPlaceOrStop(const std::string& dosPath);

// The host entry of a directory that a DOS name stands for: the exact name,
// else the byte-smallest host name that equals it when upper-cased. A name the
// last wildcard search listed is taken from that search while the directory is
// unchanged and the entry still there.
std::optional<std::string> FindHostName(const std::string& directory, const std::string& dosName);

std::string HostPathIn(const std::string& directory, const std::string& hostName);

// The ordinary files that match a pattern, with the host name behind each; a refused pattern ends
// the run as FindDosPlaceOrStop does.
struct DosMatch {
  std::string dosName;
  std::string hostName;
};
// Host names that fold to one DOS name, at least one of them an ordinary file: DOS would see
// one of them, and which is not to be told from the names.
struct CaseVariants {
  std::string dosName;
  std::vector<std::string> hostNames;  // sorted
};
struct DosMatches {
  DosPlace place;
  std::vector<DosMatch> matches;  // in the order the host lists them
  std::vector<CaseVariants> caseVariants;
};
DosMatches FindMatchingFilesOrStop(const std::string& dosPattern);

// The drives that exist, A to Z, each with its host root (resolved, no links).
struct MappedDrive {
  char letter;
  std::string root;
};
std::vector<MappedDrive> MappedDrives();

// The DOS directory a host directory is seen as, "C:\BBS": on the drive with
// the deepest root holding it, each component below that root a DOS name that
// leads back to it. None when no drive holds it or a component is no such name
// (DOS would show it under another name or not at all), or the path is longer
// than DOS allows a current directory.
std::optional<std::string> DosDirectoryOf(const std::string& hostDirectory);

// The host's own part of the view, one file per platform.

// The current drive and directory. When no drive holds the current directory, the current
// directory is the root of drive C for relative paths, while "\\" still leads to drive C's root.
struct CurrentPlace {
  char drive = 'C';
  std::string directory;                // the host's current directory
  std::string root;                     // host root of the current drive, empty: none
  std::vector<std::string> components;  // the current directory below that root
};
CurrentPlace FindCurrentPlace();
std::optional<std::string> DriveRoot(char drive);

// Where a host directory stands, resolved: the drive whose root holds it (the deepest such root)
// and its components below that root, as host names. None when no drive holds it.
struct DrivePlace {
  char drive;
  std::string root;
  std::vector<std::string> components;
};
std::optional<DrivePlace> DrivePlaceOf(const std::string& hostDirectory);

// The bytes DOS sees of a host name; none when some character has no such byte.
std::optional<std::string> DosBytesOf(const std::string& hostName);

// An entry of a listing whose upper-cased name is an 8.3 name that matches.
struct ListedEntry {
  DosMatch match;
  bool ordinary;
};
// The ordinary ones in listing order, case variants of one name seen once, as the byte-smallest
// host name; `hostNames` gets that host name of every DOS name, `caseVariants` the DOS names
// that several host names fold to.
std::vector<DosMatch> OrdinaryOnce(std::vector<ListedEntry>& seen,
                                   std::unordered_map<std::string, std::string>& hostNames,
                                   std::vector<CaseVariants>& caseVariants);

}  // namespace braq
