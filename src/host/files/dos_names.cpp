/*
 * Checks, matches and resolves DOS names as text alone. FillName spreads names and patterns alike
 * over eleven blank-padded characters, so that matching is a comparison position by position.
 * ParseDosPath upper-cases a path, puts the current directory before it where it is relative, and
 * applies "." and ".." to a growing list of components. DosPathText writes that list back as text,
 * which also serves to measure its length.
 */
#include "host/files/dos_names.h"

#include <array>
#include <cstring>

namespace braq {

namespace {

constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kLongestPath = 129;

// The bytes DOS allows in a name, as a table: the listing asks for every byte of every entry.
constexpr std::array<bool, 256> kNameCharacters = [] {
  std::array<bool, 256> table{};
  for (int c = 128; c < 256; ++c) table[c] = true;
  // Only capitals are entered, so a name with letters a-z must go through UpperCase before
  // IsDosName can accept it.
  for (int c = 'A'; c <= 'Z'; ++c) table[c] = true;
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (const char c : std::string_view("!#$%&'()-@^_`{}~"))
    table[static_cast<unsigned char>(c)] = true;
  return table;
}();

// Characters a path may not hold after its drive part. The slash is refused too: on
// this host it would split a name into two.
bool IsForbiddenInPath(unsigned char c) {
  // "*" and "?" pass, since a path may end in a pattern. The colon is refused, which is why
  // ParseDosPath starts this check after the drive part.
  return c < 32 || (c != 0 && std::strchr("\"+,:;<=>[]|/", c) != nullptr);
}

bool AllNameCharacters(std::string_view text, std::size_t from, std::size_t to) {
  for (std::size_t i = from; i < to; ++i) {
    if (!kNameCharacters[static_cast<unsigned char>(text[i])]) return false;
  }
  return true;
}

// One part of an 8.3 name blank-padded to its width, as DOS compares names.
// In a pattern "*" fills the rest of the part with "?"; characters past the width are dropped.
void FillPart(std::string_view text, std::size_t from, std::size_t to, char* out, std::size_t width,
              bool isPattern) {
  std::memset(out, ' ', width);
  std::size_t filled = 0;
  for (std::size_t i = from; i < to && filled < width; ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (isPattern && c == '*') {
      std::memset(out + filled, '?', width - filled);
      return;
    }
    out[filled++] = c;
  }
}

// The eleven characters of a name or pattern: base, then extension.
void FillName(std::string_view text, char* out, bool isPattern) {
  const std::size_t dot = text.find('.');
  const std::size_t baseEnd = dot == std::string_view::npos ? text.size() : dot;
  FillPart(text, 0, baseEnd, out, kBaseWidth, isPattern);
  std::size_t extensionEnd = text.size();
  if (dot != std::string_view::npos) {
    // The extension ends at a second dot, so "A.B.C" is filled as base "A" and extension "B".
    const std::size_t secondDot = text.find('.', dot + 1);
    if (secondDot != std::string_view::npos) extensionEnd = secondDot;
    FillPart(text, dot + 1, extensionEnd, out + kBaseWidth, kExtensionWidth, isPattern);
  } else {
    // Without a dot the extension is blank rather than free: "*" matches "README" but not
    // "README.TXT", while "*.*" matches both, because "?" accepts a blank.
    std::memset(out + kBaseWidth, ' ', kExtensionWidth);
  }
}

bool OnlyDots(const std::string& part) { return part.find_first_not_of('.') == std::string::npos; }

}  // namespace

std::string UpperCase(const std::string& text) {
  std::string upper = text;
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsDosName(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) {
    return !name.empty() && name.size() <= kBaseWidth && AllNameCharacters(name, 0, name.size());
  }
  // The extension is everything after the first dot. A second dot can pass the length test, as in
  // "A.B.C" with its three characters "B.C", but then fails as a character the table does not
  // hold.
  const std::size_t extension = name.size() - dot - 1;
  return dot >= 1 && dot <= kBaseWidth && extension >= 1 && extension <= kExtensionWidth &&
         AllNameCharacters(name, 0, dot) && AllNameCharacters(name, dot + 1, name.size());
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  return MatchesDosWildcard(name, MakeDosWildcard(pattern));
}

// FillName writes this many characters without being told the size of the buffer, so the field
// must not become smaller than the two widths together.
static_assert(sizeof(DosWildcard::field) == kBaseWidth + kExtensionWidth);

DosWildcard MakeDosWildcard(std::string_view pattern) {
  DosWildcard wildcard{};
  FillName(pattern, wildcard.field, true);
  return wildcard;
}

bool MatchesDosWildcard(std::string_view name, const DosWildcard& wildcard) {
  char nameField[sizeof wildcard.field];
  FillName(name, nameField, false);
  for (std::size_t i = 0; i < sizeof nameField; ++i) {
    if (wildcard.field[i] != '?' && wildcard.field[i] != nameField[i]) return false;
  }
  return true;
}

DosPathResult ParseDosPath(const std::string& path, char currentDrive,
                           const std::vector<std::string>& currentDirectoryOfDrive) {
  DosPathResult result;
  const std::string upper = UpperCase(path);
  std::size_t at = 0;
  result.path.drive = currentDrive;
  if (upper.size() >= 2 && upper[1] == ':') {
    if (upper[0] < 'A' || upper[0] > 'Z') {
      result.problem = DosPathProblem::BadName;
      return result;
    }
    result.path.drive = upper[0];
    at = 2;
  }
  for (std::size_t i = at; i < upper.size(); ++i) {
    if (IsForbiddenInPath(static_cast<unsigned char>(upper[i]))) {
      result.problem = DosPathProblem::BadName;
      return result;
    }
  }

  std::vector<std::string>& components = result.path.components;
  const bool absolute = at < upper.size() && upper[at] == '\\';
  if (absolute) {
    ++at;
  } else if (result.path.drive == currentDrive) {
    // Only the current drive has a current directory to put in front: with C current, "D:FILE"
    // starts from an empty list and becomes "D:\FILE".
    components = currentDirectoryOfDrive;
    result.keptCurrentComponents = components.size();
  }

  // The bound includes the end of the text, so that an empty tail is still handled as the last
  // part. "\FILES\" takes one more round after FILES, which sets endsWithSeparator, and an empty
  // path takes one round and names the current directory.
  while (at <= upper.size()) {
    std::size_t end = upper.find('\\', at);
    if (end == std::string::npos) end = upper.size();
    const std::string part = upper.substr(at, end - at);
    const bool last = end == upper.size();
    at = end + 1;
    // A path that ends in a backslash, "." or ".." names a directory, not a file in it.
    if (last) result.path.endsWithSeparator = part.empty() || part == "." || part == "..";
    // An empty part is accepted only at the end; two backslashes in a row make the path a BadName.
    if (part.empty()) {
      if (!last) {
        result.problem = DosPathProblem::BadName;
        return result;
      }
    } else if (part == ".") {
    } else if (part == "..") {
      if (components.empty()) {
        result.problem = DosPathProblem::AboveRoot;
        return result;
      }
      components.pop_back();
      // The count never rises again, even when the same name is added back. In C:\A\B the path
      // "..\B" ends with components A and B but a count of 1, so B has to be looked up afresh.
      if (components.size() < result.keptCurrentComponents) {
        result.keptCurrentComponents = components.size();
      }
    } else if (OnlyDots(part)) {
      // Only three or more dots get this far, since "." and ".." are handled above.
      result.problem = DosPathProblem::BadName;
      return result;
    } else {
      components.push_back(part);
    }
  }
  // A path that parses with this flag false has at least one component, which FindDosPlace relies
  // on when it takes off the last one.
  if (components.empty()) result.path.endsWithSeparator = true;

  // The full text is measured, with drive and current directory, so a short relative path can
  // still be too long in a deep directory.
  if (DosPathText(result.path).size() > kLongestPath) result.problem = DosPathProblem::BadName;
  return result;
}

std::string DosPathText(const DosPath& path) {
  std::string text{path.drive, ':'};
  for (const std::string& component : path.components) text += '\\' + component;
  if (path.endsWithSeparator || path.components.empty()) text += '\\';
  return text;
}

}  // namespace braq
