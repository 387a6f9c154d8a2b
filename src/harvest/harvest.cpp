#include "harvest/harvest.h"

#include "harvest/description.h"
#include "host/console/console.h"
#include "host/console/keyboard.h"
#include "host/files/directory.h"
#include "host/programs/child_programs.h"
#include "listing/archive_list.h"

namespace braq {

namespace {

constexpr char kEscape = 27;

std::string OverLimitReason() {
  return ": its description is larger than " + std::to_string(kDescriptionLimit) +
         " bytes once shaped; no entry";
}

}  // namespace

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
  const int row = CursorRow();
  const int column = CursorColumn();
  const int count = ArchiveCount(list);
  for (int i = 1; i <= count; ++i) {
    const std::string& name = ArchiveName(list, i);
    MoveCursor(row, column);
    ConsoleWrite("Processing: " + name + std::string(12, ' '));
    RunCommand(ExtractorLine(extractorCommand, harvestPath, name));

    const bool dizPresent = DescriptionFilePresent(kDizName);
    const bool sdiPresent = DescriptionFilePresent(kSdiName);
    Description description;
    if (dizPresent) description = ReadDescriptionFile(kDizName, true);
    // A FILE_ID.DIZ without a single line gives way to a DESC.SDI with text.
    if (description.lines.empty() && !description.overLimit && sdiPresent)
      description = ReadDescriptionFile(kSdiName, false);
    if (description.overLimit) ReportLine(harvestPath + name + OverLimitReason());
    if (!description.lines.empty()) AppendImportEntry(name, description.lines);
    if (dizPresent) RemoveDescriptionFile(kDizName);
    if (sdiPresent) RemoveDescriptionFile(kSdiName);

    const std::string key = PollKey();
    if (key.size() == 1 && key[0] == kEscape) return HarvestEnd::AbortedByUser;
  }
  return HarvestEnd::AllArchivesDone;
}

}  // namespace braq
