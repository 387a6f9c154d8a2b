// Per archive: the extractor, the description it leaves, the entry, the ESC poll.
#pragma once

#include <string>
#include <vector>

#include "harvest/extractors.h"
#include "host/programs/child_programs.h"
#include "host/programs/command_words.h"

namespace braq {

struct ArchiveList;

// The description files an extractor leaves in the current directory: FILE_ID.DIZ is read
// first, with bytes 128 to 255 dropped; DESC.SDI as it stands.
inline constexpr const char* kDizName = "FILE_ID.DIZ";
inline constexpr const char* kSdiName = "DESC.SDI";

enum class HarvestEnd { AllArchivesDone, AbortedByUser };

// What the extractor said of one archive, however it said it (today: its exit code and the
// lines of its standard error).
struct ExtractorReport {
  ExtractionVerdict verdict = ExtractionVerdict::Done;
  std::string failure;                // for Failed: how the extractor ended, in plain words
  std::vector<std::string> messages;  // its own lines, each to be shown whole
  bool notStarted = false;  // a host reason kept the extractor from starting: nothing delivered
};

// Finishes the extractor's line, started ahead or not, and gives its report.
ExtractorReport RunExtractor(const CommandParts& line);

// The report that a program's end makes.
ExtractorReport ReportOfEnd(ProgramEnd end);

// What came of one archive: its entry's lines (0: none) and the extractor's report.
struct ArchiveResult {
  int entryLines = 0;
  ExtractorReport report;
};

// The result in plain words: "entry of 3 lines", "no description", "damaged archive" ...
std::string ResultWords(const ArchiveResult& result);

// Whether the result is one the sysop must hear of without a log: a problem, never a success or
// an archive that simply holds no description.
bool IsProblem(const ArchiveResult& result);

// Runs the extractor on each archive of the list and appends the entries; ESC,
// looked at after each archive, ends it early.
HarvestEnd HarvestDescriptions(const ArchiveList& list, const std::string& harvestPath,
                               const std::string& extractorCommand);

// The extractor's command line for one archive; the archive's path and name come from outside.
CommandParts ExtractorLine(const std::string& extractorCommand, const std::string& harvestPath,
                           const std::string& archiveName);

// A description file's presence as the harvest tests it: the first match of
// the name is the name itself. Anything at that name that is not a regular
// file or a directory (a symbolic link, a device) is never opened: it is
// removed, the link itself and never its target, and counts as absent.
bool DescriptionFilePresent(const std::string& name);

// Deletes a description file in the current directory, read-only or not.
void RemoveDescriptionFile(const std::string& name);

// Deletes what a stopped run left of either description file.
void RemoveLeftoverDescriptions();

}  // namespace braq
