#include "harvest/harvest.h"

#include <algorithm>

#include "harvest/description.h"
#include "harvest/run_log.h"
#include "host/console/console.h"
#include "host/console/keyboard.h"
#include "host/files/directory.h"
#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/programs/child_programs.h"
#include "host/programs/commands_ahead.h"
#include "listing/archive_list.h"

namespace braq {

namespace {

constexpr char kEscape = 27;

std::string OverLimitReason() {
  return ": its description is larger than " + std::to_string(kDescriptionLimit) +
         " bytes once shaped; no entry";
}

// The words of each verdict that tells why an archive gave no entry.
struct VerdictWords {
  ExtractionVerdict verdict;
  const char* words;
};
constexpr VerdictWords kVerdictWords[] = {
    {ExtractionVerdict::Encrypted, "encrypted description"},
    {ExtractionVerdict::OverLimit,
     "over a limit (a description over 1 MiB, or the archive's time)"},
    {ExtractionVerdict::Damaged, "damaged archive"},
    {ExtractionVerdict::Undelivered, "description not delivered for a host reason (a full disk?)"},
};

std::string ProblemWords(const ExtractorReport& report) {
  for (const VerdictWords& row : kVerdictWords)
    if (row.verdict == report.verdict) return row.words;
  return "the extractor " + report.failure;
}

// The host file the extractor was given, for the log; "-" where the DOS view has none.
std::string HostPathForLog(const std::string& dosPath) {
  const std::optional<HostPath> host = HostPathOf(dosPath);
  return host ? host->path : "-";
}

// Whether one of the extractor's lines names the archive (as the adapters' lines do, by its host
// path): then it is the line of the problem, and the harvest's own would say it twice.
bool NamedIn(const std::vector<std::string>& lines, const std::string& archiveName) {
  return std::ranges::any_of(lines, [&](const std::string& line) {
    return UpperCase(line).find(archiveName) != std::string::npos;
  });
}

// The extractor's lines, then the harvest's own one for a problem they do not name, go above the
// progress line at `row`, which moves down with them.
void ReportArchive(const std::string& harvestPath, const std::string& name,
                   const ArchiveResult& result, int& row, int column) {
  const std::vector<std::string>& messages = result.report.messages;
  const bool ownLine = IsProblem(result) && !NamedIn(messages, name);
  if (!messages.empty() || ownLine) {
    MoveCursor(row, column);
    for (const std::string& line : messages) ReportLine(line);
    if (ownLine) ReportLine(harvestPath + name + ": " + ResultWords(result));
    row = CursorRow();
  }
  NoteArchive(harvestPath + name, HostPathForLog(harvestPath + name), result);
}

}  // namespace

ExtractorReport ReportOfEnd(ProgramEnd end) {
  ExtractorReport report;
  report.messages = std::move(end.errorLines);
  report.notStarted = end.kind == ProgramEndKind::NotStarted;
  if (end.kind == ProgramEndKind::Exited)
    report.verdict = VerdictOfExitCode(end.code);
  else
    report.verdict = ExtractionVerdict::Failed;
  if (report.verdict == ExtractionVerdict::Failed) report.failure = ProgramEndWords(end);
  return report;
}

ExtractorReport RunExtractor(const CommandParts& line) {
  return ReportOfEnd(FinishCommand(line, ChildRun{ErrorOutput::Taken, false}));
}

std::string ResultWords(const ArchiveResult& result) {
  const ExtractorReport& report = result.report;
  if (result.entryLines == 0) {
    if (report.verdict == ExtractionVerdict::Done) return "no description";
    return ProblemWords(report) + "; no entry";
  }
  std::string words = "entry of " + std::to_string(result.entryLines) +
                      (result.entryLines == 1 ? " line" : " lines");
  if (report.verdict != ExtractionVerdict::Done) words += "; also " + ProblemWords(report);
  return words;
}

bool IsProblem(const ArchiveResult& result) {
  // With an entry only a description the host kept out still matters: it may be the better one.
  if (result.entryLines > 0) return result.report.verdict == ExtractionVerdict::Undelivered;
  return result.report.verdict != ExtractionVerdict::Done;
}

CommandParts ExtractorLine(const std::string& extractorCommand, const std::string& harvestPath,
                           const std::string& archiveName) {
  // The two blanks before "> NUL" are kept on purpose: the line stays byte for byte as it was.
  return {{extractorCommand},
          {harvestPath + archiveName, true},
          {std::string(" ") + kDizName + " " + kSdiName + " " + " > NUL"}};
}

bool DescriptionFilePresent(const std::string& name) {
  switch (EntryKindAtOrStop(name)) {
    case EntryKind::RegularFile: return FindFirstMatch(name) == name;
    case EntryKind::Other:
      // A link or a device an archive left is never followed or opened: it goes.
      RemoveEntryOrStop(name);
      return false;
    case EntryKind::None:
    case EntryKind::Directory: return false;
  }
  return false;
}

void RemoveDescriptionFile(const std::string& name) {
  // An archive may carry the read-only attribute onto its members; such a file
  // would otherwise stop this run and every later one.
  MakeWritableOrStop(name);
  DeleteFiles(name);
}

void RemoveLeftoverDescriptions() {
  for (const char* name : {kDizName, kSdiName}) {
    if (DescriptionFilePresent(name)) RemoveDescriptionFile(name);
  }
}

HarvestEnd HarvestDescriptions(const ArchiveList& list, const std::string& harvestPath,
                               const std::string& extractorCommand) {
  int row = CursorRow();
  const int column = CursorColumn();
  const int count = ArchiveCount(list);
  const LinesAheadScope ahead;
  for (int i = 1, started = 0; i <= count; ++i) {
    // The archives after this one are read meanwhile; each is taken at its turn.
    for (; started < count && started < i - 1 + CommandJobs(); ++started)
      StartCommandAhead(
          ExtractorLine(extractorCommand, harvestPath, ArchiveName(list, started + 1)));
    const std::string& name = ArchiveName(list, i);
    MoveCursor(row, column);
    ConsoleWrite("Processing: " + name + std::string(12, ' '));
    ArchiveResult result;
    result.report = RunExtractor(ExtractorLine(extractorCommand, harvestPath, name));

    const bool dizPresent = DescriptionFilePresent(kDizName);
    const bool sdiPresent = DescriptionFilePresent(kSdiName);
    Description description;
    if (dizPresent) description = ReadDescriptionFile(kDizName, true);
    // A FILE_ID.DIZ without a single line gives way to a DESC.SDI with text.
    if (description.lines.empty() && !description.overLimit && sdiPresent)
      description = ReadDescriptionFile(kSdiName, false);
    if (description.overLimit) {
      result.report.verdict = ExtractionVerdict::OverLimit;
      result.report.messages.push_back(harvestPath + name + OverLimitReason());
    }
    if (!description.lines.empty()) AppendImportEntry(name, description.lines);
    if (dizPresent) RemoveDescriptionFile(kDizName);
    if (sdiPresent) RemoveDescriptionFile(kSdiName);
    result.entryLines = static_cast<int>(description.lines.size());
    ReportArchive(harvestPath, name, result, row, column);

    const std::string key = PollKey();
    if (key.size() == 1 && key[0] == kEscape) return HarvestEnd::AbortedByUser;
  }
  return HarvestEnd::AllArchivesDone;
}

}  // namespace braq
