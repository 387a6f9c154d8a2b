// DOS names, paths and wildcards as plain text rules, without touching the host.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace braq {

// a-z to A-Z; every other byte as it stands.
std::string UpperCase(const std::string& text);

// The longest 8.3 name: eight characters, the dot and three.
inline constexpr std::size_t kLongestDosName = 12;

// True when the text, as it stands, is a valid DOS 8.3 name (base 1-8, optional
// extension 1-3, only characters DOS allows in names, bytes 128-255 included).
bool IsDosName(std::string_view name);

// DOS's matching of an 8.3 name against a wildcard: both upper-case, split
// into name and extension; "*" fills the rest of its part with "?", "?"
// matches one character or the blank padding.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

// A pattern taken apart once, for matching many names against it.
struct DosWildcard {
  char field[11];
};
DosWildcard MakeDosWildcard(std::string_view pattern);
bool MatchesDosWildcard(std::string_view name, const DosWildcard& wildcard);

// A DOS path taken apart. `drive` is the letter A-Z; `components` lead from
// the drive's root, "." and ".." already applied. A path written with a closing
// backslash names the directory itself, with no file name after it.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> components;
  bool endsWithSeparator = false;
};

enum class DosPathProblem { None, BadName, AboveRoot };

// Joins `path` (upper-cased, backslash separators, optional "X:") to the
// current directory when it has no leading backslash and checks it: forbidden
// characters, ".." above the root and the 129-character limit give BadName or
// AboveRoot. `currentDirectoryOfDrive` is the current drive's current
// directory as components from its root, taken as they stand; every other
// drive's current directory is its root. `keptCurrentComponents` tells how
// many leading components are that current directory's, untouched by "..".
struct DosPathResult {
  DosPath path;
  DosPathProblem problem = DosPathProblem::None;
  std::size_t keptCurrentComponents = 0;
};
DosPathResult ParseDosPath(const std::string& path, char currentDrive,
                           const std::vector<std::string>& currentDirectoryOfDrive);

// The full DOS form: "C:\FILES\UTIL\TOOLS.ZIP".
std::string DosPathText(const DosPath& path);

}  // namespace braq
