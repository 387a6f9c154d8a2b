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

// What an adapter's exit code tells the harvest of the archive it was given. An exit code not in
// this table (another program's, through COMSPEC or DOSBox) tells only that it did not succeed.
// When an archive meets more than one of these, the adapter ends with the one listed last.
enum class ExtractionVerdict : int {
  Done = 0,          // each asked member the archive holds at its top level is delivered (none too)
  Failed = 1,        // the archive could not be read or extracted, for no reason below
  Encrypted = 40,    // an asked member is encrypted: it is not delivered
  OverLimit = 41,    // an asked member is over the member limit, or the archive over its time
  Damaged = 42,      // the archive or an asked member is damaged
  Undelivered = 43,  // an asked member could not be delivered for a host reason (a full disk)
};

// The verdict an exit code stands for; Failed for a code the table lacks.
constexpr ExtractionVerdict VerdictOfExitCode(int code) {
  for (ExtractionVerdict verdict :
       {ExtractionVerdict::Done, ExtractionVerdict::Encrypted, ExtractionVerdict::OverLimit,
        ExtractionVerdict::Damaged, ExtractionVerdict::Undelivered}) {
    if (static_cast<int>(verdict) == code) return verdict;
  }
  return ExtractionVerdict::Failed;
}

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
