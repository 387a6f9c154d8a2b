/*
 * Loads one fixed-length record of the catalogue and takes its text fields out of the raw bytes.
 * LoadFileArea keeps file number 1 open only while it checks the count and reads, so the accessors
 * work on the returned copy with no file open.
 */
#include "catalog/file_area.h"

#include <algorithm>

#include "host/console/console.h"
#include "host/files/directory.h"
#include "host/files/dos_names.h"
#include "host/files/open_file.h"
#include "host/files/record_file.h"
#include "host/session/run_end.h"

namespace braq {

namespace {
constexpr int kCatalogFile = 1;
}

std::string AreaString(const FileAreaRecord& record, int offset, int room) {
  // A length byte of 200 in the 30-byte name field gives 30 characters, so a wrong length does not
  // run into the next field.
  const int length = std::min<int>(record.bytes[offset], room);
  const auto* text = record.bytes.data() + offset + 1;
  return std::string(text, text + length);
}

bool CatalogPresent() { return FindFirstMatch("filearea.dat") == "FILEAREA.DAT"; }

// Needs kCatalogFile to be open already, as LoadFileArea has it; 909 bytes make 3 areas.
std::int16_t CountFileAreas() {
  return RoundToInt16(static_cast<double>(FileLength(kCatalogFile)) / kFileAreaRecordLength);
}

FileAreaRecord LoadFileArea(std::int16_t areaNumber) {
  OpenRecordFile("FILEAREA.DAT", kCatalogFile, kFileAreaRecordLength);
  if (CountFileAreas() < areaNumber) {
    ConsoleWriteLine("Specified file area is greater than the number of file areas available.");
    CloseAllFiles();
    EndRun(RunOutcome::CatalogueError);
  }
  FileAreaRecord record;
  ReadRecord(kCatalogFile, static_cast<std::int32_t>(areaNumber), record.bytes.data(),
             kFileAreaRecordLength);
  CloseAllFiles();
  return record;
}

std::string AreaName(const FileAreaRecord& record) {
  return AreaString(record, kNameOffset, kNameRoom);
}

std::string PrimaryPath(const FileAreaRecord& record) {
  return UpperCase(AreaString(record, kPrimaryPathOffset, kPathRoom));
}

// k runs from 1 to 3: k = 2 reads the length byte at 167.
std::string SecondaryPath(const FileAreaRecord& record, int k) {
  return AreaString(record, kSecondaryPathOffset[k - 1], kPathRoom);
}

bool HasSecondaryPath(const FileAreaRecord& record, int k) {
  return record.bytes[kSecondaryPathOffset[k - 1]] > 0;
}

}  // namespace braq
