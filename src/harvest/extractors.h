// The extractors the harvest runs: one row per archive type, read by the program, by the
// adapters (which carry the extractors' names) and by adapters/CMakeLists.txt, which builds one
// adapter per name. Keep each row on one line in this form: CMake reads them.
#pragma once

#include <string_view>

namespace braq {

// How an adapter gets at the members.
enum class ExtractorKind {
  Tool,    // a Debian archiver does the work
  Reader,  // the adapter reads the archive itself (libarchive)
  Hyp,     // the adapter reads stored members itself, compressed ones through DOS HYPER
};

struct Extractor {
  std::string_view archiveType;  // the run's second argument
  std::string_view command;      // the extractor's command word, the adapter's name
  std::string_view switchWord;   // what the line has between command and archive
  ExtractorKind kind;
};

// clang-format off
inline constexpr Extractor kExtractors[] = {
    {"ARC", "ARC", "E", ExtractorKind::Tool},
    {"ARJ", "ARJ", "e", ExtractorKind::Tool},
    {"ZIP", "PKUNZIP", "", ExtractorKind::Reader},
    {"HYP", "HYPER", "-x", ExtractorKind::Hyp},
    {"LZH", "LHA", "e", ExtractorKind::Reader},
    {"PAK", "PAK", "E", ExtractorKind::Tool},
    {"SDN", "PAK", "E", ExtractorKind::Tool},
    {"ZOO", "ZOO", "-extract", ExtractorKind::Tool},
};
// clang-format on

// The row of an archive type (exactly as written), or of an extractor's command word.
constexpr const Extractor* ExtractorForType(std::string_view archiveType) {
  for (const Extractor& row : kExtractors) {
    if (row.archiveType == archiveType) return &row;
  }
  return nullptr;
}
constexpr const Extractor* ExtractorNamed(std::string_view command) {
  for (const Extractor& row : kExtractors) {
    if (row.command == command) return &row;
  }
  return nullptr;
}

}  // namespace braq
