// DOS paths, names and wildcards from any bytes: a path that parses reads back to itself, names
// and patterns match without regard to case, and a valid name matches itself and "*.*".
#include <algorithm>

#include "fuzz_check.h"
#include "host/files/dos_names.h"

namespace {

bool SamePath(const braq::DosPath& a, const braq::DosPath& b) {
  return a.drive == b.drive && a.components == b.components &&
         a.endsWithSeparator == b.endsWithSeparator;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  if (size < 2) return 0;
  // First byte: the current drive; then the current directory and the path, parted at a byte 0.
  const char drive = static_cast<char>('A' + data[0] % 26);
  const std::string rest = FuzzText(data + 1, size - 1);
  const std::size_t cut = rest.find('\0');
  std::vector<std::string> currentDirectory;
  std::string path = rest;
  if (cut != std::string::npos) {
    const DosPathResult current = ParseDosPath("\\" + rest.substr(0, cut), drive, {});
    if (current.problem == DosPathProblem::None) currentDirectory = current.path.components;
    path = rest.substr(cut + 1);
  }

  const DosPathResult parsed = ParseDosPath(path, drive, currentDirectory);
  if (parsed.problem == DosPathProblem::None) {
    FuzzCheck(parsed.path.drive >= 'A' && parsed.path.drive <= 'Z');
    for (const std::string& component : parsed.path.components) {
      FuzzCheck(!component.empty() && component != "." && component != "..");
      FuzzCheck(component.find('\\') == std::string::npos);
      FuzzCheck(component == UpperCase(component));
    }
    const std::string text = DosPathText(parsed.path);
    const DosPathResult again = ParseDosPath(text, drive, currentDirectory);
    FuzzCheck(again.problem == DosPathProblem::None && SamePath(again.path, parsed.path));
  }

  // The same bytes as a name and a pattern, taken apart at the first blank.
  const std::size_t blank = rest.find(' ');
  const std::string name = rest.substr(0, blank);
  const std::string pattern = blank == std::string::npos ? "*.*" : rest.substr(blank + 1);
  const bool matches = MatchesDosPattern(name, pattern);
  FuzzCheck(matches == MatchesDosPattern(UpperCase(name), UpperCase(pattern)));
  if (IsDosName(name)) {
    FuzzCheck(name.size() <= 12 && std::count(name.begin(), name.end(), '.') <= 1);
    FuzzCheck(MatchesDosPattern(name, name));
    FuzzCheck(MatchesDosPattern(name, "*.*"));
    FuzzCheck(MatchesDosPattern(name, "????????.???"));
  }
  return 0;
}
