#include "app/run_sequence.h"

#include "app/adapter_folder.h"
#include "app/directory_notes.h"
#include "app/program_name.h"
#include "app/startup.h"
#include "catalog/file_area.h"
#include "harvest/description.h"
#include "harvest/harvest.h"
#include "harvest/run_log.h"
#include "host/console/console.h"
#include "host/files/directory.h"
#include "host/files/dos_view.h"
#include "host/programs/child_programs.h"
#include "host/programs/commands_ahead.h"
#include "host/programs/file_area_folders.h"
#include "host/programs/sandbox.h"
#include "host/session/board_lock.h"
#include "host/session/run_end.h"
#include "listing/archive_list.h"

namespace braq {

namespace {

void WriteLabelled(const std::string& label, const std::string& value) {
  SetTextColour(PcColour::Yellow);
  ConsoleWrite(label);
  SetTextColour(PcColour::White);
  ConsoleWriteLine(value);
}

void EndRunIfAborted(HarvestEnd end) {
  if (end == HarvestEnd::AbortedByUser) {
    ConsoleWriteLine(std::string(kProgramName) + " aborted by user.");
    EndRun(RunOutcome::Aborted);
  }
}

// Which of two names that differ only in case DOS would see cannot be told: neither is harvested.
void ReportCaseVariants(const ArchiveList& list, const std::string& path) {
  for (const CaseVariants& variants : list.caseVariants) {
    std::string names;
    for (const std::string& hostName : variants.hostNames)
      names += (names.empty() ? "" : " and ") + hostName;
    ReportLine(names + " in " + (path.empty() ? "the board's directory" : path) +
               ": names that differ only in case; none of them is harvested");
  }
}

// The host directories of the area's paths that are there: no program is taken from them.
std::vector<std::string> AreaDirectories(const FileAreaRecord& record) {
  std::vector<std::string> paths{PrimaryPath(record)};
  for (int k = 1; k <= 3; ++k) {
    if (HasSecondaryPath(record, k)) paths.push_back(SecondaryPath(record, k));
  }
  std::vector<std::string> directories;
  for (const std::string& path : paths) {
    const DosPlace place = FindDosPlace(path + "*");
    if (place.refusal == DosRefusal::None && place.directoryFound)
      directories.push_back(place.directory);
  }
  return directories;
}

void ReportCount(const ArchiveList& list) {
  // The count is not cut to 16 bits: past 32,767 archives it still shows the true number.
  ConsoleWriteLine("Found" + NumberText(ArchiveCount(list)) + " files to process.");
}

// The listing of one directory, with what the sysop hears of it beside the screen.
void ListDirectory(const std::string& pattern, const std::string& archiveType, ArchiveList& list) {
  NoteDriveBeforeListing(pattern);
  BuildArchiveList(pattern, list);
  NoteListedDirectory(pattern, archiveType, ArchiveCount(list));
}

// BRAQ.TMP handed to WCFILE; kept, with one line that says why, unless WCFILE ended with 0.
RunOutcome Import(std::int16_t areaNumber) {
  // With no entry from this run or an earlier one there is nothing to import.
  if (!ImportListPresent()) return RunOutcome::Done;
  const ProgramEnd end =
      RunCommand(ImportCommandLine(areaNumber), ChildRun{ErrorOutput::Shared, true});
  const std::string words = "WCFILE " + ProgramEndWords(end);
  NoteImport(words);
  if (end.kind == ProgramEndKind::Exited && end.code == 0) {
    DeleteFiles(kImportListName);
    return RunOutcome::Done;
  }
  ReportLine("Import failed: " + words + "; " + kImportListName + " is kept for the next run");
  return RunOutcome::ImportFailed;
}

}  // namespace

std::string NumberText(int value) {
  // Appended, not prefixed: GCC 12 warns falsely (-Wrestrict) on a literal + string.
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -static_cast<int>(value) : value);
  return text;
}

std::string ImportCommandLine(std::int16_t areaNumber) {
  return std::string("WCFILE /D:") + kImportListName + " /A:" + std::to_string(areaNumber) +
         " /P:1,12,15,87 /E /K /C /F";
}

void RunSequence(const RunValues& values) {
  if (!CatalogPresent()) {
    ConsoleWriteLine("Unable to find FILEAREA.DAT.");
    ConsoleWriteLine(std::string(kProgramName) +
                     " must be executed from the main Wildcat! subdirectory.");
    ShowUsage();
    EndRun(RunOutcome::CatalogueError);
  }
  // Up to here the run has only looked; from the leftover deletes on it changes the board.
  HoldBoardDirectoryOrStop();
  const CommandServersScope servers;
  RemoveLeftoverDescriptions();
  NoteArea(values.areaNumber);
  const FileAreaRecord record = LoadFileArea(values.areaNumber);
  SetFileAreaDirectories(AreaDirectories(record));
  WriteLabelled("Processing area" + NumberText(values.areaNumber) + " - ", AreaName(record));

  ArchiveList list;

  const std::string primaryPath = PrimaryPath(record);
  const std::string primaryPattern = primaryPath + "*." + values.archiveType;
  WriteLabelled("Processing primary path - ", primaryPattern);
  SetTextColour(PcColour::Yellow);
  ListDirectory(primaryPattern, values.archiveType, list);
  ReportCaseVariants(list, primaryPath);
  if (ArchiveCount(list) == 0) {
    ConsoleWriteLine("No files found matching filter.");
    EndRun(RunOutcome::Done);
  }
  ReportCount(list);
  ReportMissingSandbox();
  const HarvestEnd primaryEnd = HarvestDescriptions(list, primaryPath, values.extractorCommand);
  ConsoleWriteLine("");
  EndRunIfAborted(primaryEnd);

  for (int k = 1; k <= 3; ++k) {
    if (!HasSecondaryPath(record, k)) continue;
    const std::string harvestPath = SecondaryPath(record, k);
    const std::string pattern = harvestPath + "*." + values.archiveType;
    WriteLabelled("Processing secondary path " + std::to_string(k) + " - ", pattern);
    SetTextColour(PcColour::Yellow);
    ListDirectory(pattern, values.archiveType, list);
    ReportCaseVariants(list, harvestPath);
    if (ArchiveCount(list) == 0) ConsoleWriteLine("No files found matching filter.");
    ReportCount(list);
    const HarvestEnd end = HarvestDescriptions(list, harvestPath, values.extractorCommand);
    ConsoleWriteLine("");
    EndRunIfAborted(end);
  }

  RunOutcome outcome = Import(values.areaNumber);
  if (outcome == RunOutcome::Done && TheRunTally().undelivered > 0)
    outcome = RunOutcome::NotAllDelivered;

  SetTextColour(PcColour::LightGrey);
  MoveCursor(std::nullopt, 1);
  ConsoleWriteLine("");
  ConsoleWriteLine("That's all, folks!");
  EndRun(outcome);
}

void RunDriver() {
  const RunValues values = StartUp();
  SetFirstProgramFolder(AdapterFolder());
  RunSequence(values);
}

}  // namespace braq
