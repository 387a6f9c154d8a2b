/*
 * Turns the words of a command line into an AdapterCall. ReadCall takes the adapter's switch from
 * the extractors' table, steps over it if present, reads the next word as the archive and keeps
 * the later ones that IsPlainMemberName accepts. The caller goes on only when it returns true;
 * otherwise exitCode is what to end with.
 */
#include "shared/adapter_call.h"

#include <cstdio>

#include "harvest/extractors.h"
#include "shared/names.h"

namespace braq {
namespace {

// A member name the adapter will hand on: a plain name, no path, no
// wildcard, nothing a tool could read as a switch.
bool IsPlainMemberName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name == "." || name == "..") return false;
  return name.find_first_of("/\\*?[]") == std::string::npos;
}

}  // namespace

void SayUnknownAdapter(const char* adapter) {
  std::fprintf(stderr, "%s: not an extractor this adapter knows\n", adapter);
}

bool ReadCall(const char* adapter, const std::vector<std::string>& words, AdapterCall& call,
              int& exitCode) {
  const Extractor* extractor = ExtractorNamed(adapter);
  const std::string switchWord(extractor != nullptr ? extractor->switchWord : "");
  std::size_t first = 1;
  // With switch "e", the words {NAME, E, A, M} give first = 2: A is the archive and M the first
  // member. Without the switch first stays 1.
  if (!switchWord.empty() && words.size() > 1 && SameIgnoringCase(words[1], switchWord)) first = 2;
  if (words.size() <= first || words[first].empty()) {
    std::fprintf(stderr, "usage: %s %s ARCHIVE MEMBER...\n", adapter, switchWord.c_str());
    exitCode = 2;
    return false;
  }
  call.archive = words[first];
  for (std::size_t i = first + 1; i < words.size(); ++i) {
    if (IsPlainMemberName(words[i]))
      call.names.push_back(words[i]);
    else
      std::fprintf(stderr, "%s: %s is not a plain member name; skipped\n", adapter,
                   words[i].c_str());
  }
  exitCode = 0;
  // When every name was skipped this is false with exit code 0: nothing to do, but not a usage
  // error.
  return !call.names.empty();
}

}  // namespace braq
