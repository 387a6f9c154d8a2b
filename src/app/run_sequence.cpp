#include "app/run_sequence.h"

#include "app/startup.h"
#include "catalog/file_area.h"
#include "harvest/harvest.h"
#include "host/board_lock.h"
#include "host/command.h"
#include "host/console.h"
#include "host/files.h"
#include "host/run_end.h"
#include "host/sandbox.h"
#include "listing/archive_list.h"

namespace braq {

namespace {

void WriteLabelled(const std::string& label, const std::string& value) {
  SetTextColour(14);
  ConsoleWrite(label);
  SetTextColour(15);
  ConsoleWriteLine(value);
}

void RemoveLeftovers() {
  for (const char* name : {"FILE_ID.DIZ", "DESC.SDI"}) {
    if (DescriptionFilePresent(name)) RemoveDescriptionFile(name);
  }
}

void StopIfAborted(std::int16_t abortFlag) {
  if (abortFlag != 0) {
    ConsoleWriteLine("BRAQ2 aborted by user.");
    EndRun();
  }
}

void ReportCount(const ArchiveList& list) {
  // A directory may hold more archives than a 16-bit count shows; the count says how many.
  ConsoleWriteLine("Found" + NumberText(ArchiveCount(list)) + " files to process.");
}

}  // namespace

std::string NumberText(int value) {
  // Appended, not prefixed: GCC 12 warns falsely (-Wrestrict) on a literal + string.
  std::string text(1, value < 0 ? '-' : ' ');
  text += std::to_string(value < 0 ? -static_cast<int>(value) : value);
  return text;
}

std::string ImportCommandLine(std::int16_t areaNumber) {
  return "WCFILE /D:BRAQ.TMP /A:" + std::to_string(areaNumber) + " /P:1,12,15,87 /E /K /C /F";
}

void RunSequence(const RunValues& values) {
  if (!CatalogPresent()) {
    ConsoleWriteLine("Unable to find FILEAREA.DAT.");
    ConsoleWriteLine("BRAQ2 must be executed from the main Wildcat! subdirectory.");
    ShowUsage();
    EndRun();
  }
  // Up to here the run has only looked; from the leftover deletes on it changes the board.
  HoldBoardDirectory();
  RemoveLeftovers();
  const FileAreaRecord record = LoadFileArea(values.areaNumber);
  WriteLabelled("Processing area" + NumberText(values.areaNumber) + " - ", AreaName(record));

  ArchiveList list;
  std::int16_t abortFlag = 0;

  const std::string primaryPath = PrimaryPath(record);
  const std::string primaryPattern = primaryPath + "*." + values.archiveType;
  WriteLabelled("Processing primary path - ", primaryPattern);
  SetTextColour(14);
  BuildArchiveList(primaryPattern, list);
  if (ArchiveCount(list) == 0) {
    ConsoleWriteLine("No files found matching filter.");
    EndRun();
  }
  ReportCount(list);
  ReportMissingSandbox();
  HarvestDescriptions(list, primaryPath, values.extractorCommand, abortFlag);
  ConsoleWriteLine("");
  StopIfAborted(abortFlag);

  for (int k = 1; k <= 3; ++k) {
    if (!HasSecondaryPath(record, k)) continue;
    const std::string harvestPath = SecondaryPath(record, k);
    const std::string pattern = harvestPath + "*." + values.archiveType;
    WriteLabelled("Processing secondary path " + std::to_string(k) + " - ", pattern);
    SetTextColour(14);
    BuildArchiveList(pattern, list);
    if (ArchiveCount(list) == 0) ConsoleWriteLine("No files found matching filter.");
    ReportCount(list);
    HarvestDescriptions(list, harvestPath, values.extractorCommand, abortFlag);
    ConsoleWriteLine("");
    StopIfAborted(abortFlag);
  }

  // With no entry from this run or an earlier one there is nothing to import.
  if (FindFirstMatch("BRAQ.TMP") == "BRAQ.TMP") {
    RunCommand(ImportCommandLine(values.areaNumber));
    DeleteFiles("BRAQ.TMP");
  }

  SetTextColour(7);
  MoveCursor(std::nullopt, 1);
  ConsoleWriteLine("");
  ConsoleWriteLine("That's all, folks!");
  EndRun();
}

void RunDriver() { RunSequence(StartUp()); }

}  // namespace braq
