// What the adapters share on every platform: the call the harvest makes, names compared
// without case, the member limit's line.
#include "shared/adapter_call.h"

#include <cstdio>

#include "harvest/extractors.h"
#include "jail/jail.h"
#include "shared/delivery.h"

namespace braq {
namespace {

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A member name the adapter will hand on: a plain name, no path, no
// wildcard, nothing a tool could read as a switch.
bool IsPlainMemberName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name == "." || name == "..") return false;
  return name.find_first_of("/\\*?[]") == std::string::npos;
}

}  // namespace

bool ReadCall(const char* adapter, int argc, char** argv, AdapterCall& call, int& exitCode) {
  const Extractor* extractor = ExtractorNamed(adapter);
  const std::string switchText(extractor != nullptr ? extractor->switchWord : "");
  const char* switchWord = switchText.c_str();
  int first = 1;
  if (*switchWord != '\0' && argc > 1 && SameIgnoringCase(argv[1], switchWord)) first = 2;
  if (argc <= first || *argv[first] == '\0') {
    std::fprintf(stderr, "usage: %s %s ARCHIVE MEMBER...\n", adapter, switchWord);
    exitCode = 2;
    return false;
  }
  call.archive = argv[first];
  for (int i = first + 1; i < argc; ++i) {
    if (IsPlainMemberName(argv[i]))
      call.names.push_back(argv[i]);
    else
      std::fprintf(stderr, "%s: %s is not a plain member name; skipped\n", adapter, argv[i]);
  }
  exitCode = 0;
  return !call.names.empty();
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool WithinMemberLimit(const char* adapter, const std::string& archive, const std::string& member,
                       std::uint64_t size) {
  if (size <= kDescriptionLimit) return true;
  std::fprintf(stderr, "%s: %s: %s is larger than %llu bytes; not extracted\n", adapter,
               archive.c_str(), member.c_str(), static_cast<unsigned long long>(kDescriptionLimit));
  return false;
}

}  // namespace braq
