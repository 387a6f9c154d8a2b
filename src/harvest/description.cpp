#include "harvest/description.h"

#include <cstdint>
#include <utility>

#include "host/console/console.h"
#include "host/files/directory.h"
#include "host/files/open_file.h"
#include "host/files/text_file.h"
#include "host/session/run_end.h"

namespace braq {

namespace {
constexpr int kTextFile = 1;
}  // namespace

std::string StripHighBit(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (unsigned char c : text) {
    if (c < 128) kept += static_cast<char>(c);
  }
  return kept;
}

std::string ShapeDescriptionLine(const std::string& line, std::size_t k, bool dropHighBit) {
  std::string shaped = dropHighBit ? StripHighBit(line) : line;
  shaped.resize(kLineWidth, ' ');
  if (k == 1) shaped.resize(kFirstLineWidth);
  return shaped;
}

Description ReadDescriptionFile(const std::string& name, bool dropHighBit) {
  OpenTextFile(name, kTextFile, TextFileMode::Reading);
  Description description;
  DescriptionLines& lines = description.lines;
  std::size_t held = 0;
  // An empty file yields nothing rather than stopping the run at every archive that carries one.
  while (!AtEndOfFile(kTextFile)) {
    // Only the kept width of a line is ever held, however long it is in the file.
    const std::string line = ReadTextLine(kTextFile, kLineWidth, dropHighBit);
    std::string shaped = ShapeDescriptionLine(line, lines.size() + 1, dropHighBit);
    // Whatever an extractor delivers, an entry's memory stays bounded: a description past
    // kDescriptionLimit is one that gives no entry, and the run goes on.
    held += shaped.size();
    if (held > kDescriptionLimit) {
      DescriptionLines().swap(lines);
      description.overLimit = true;
      break;
    }
    lines.push_back(std::move(shaped));
  }
  CloseAllFiles();
  return description;
}

std::vector<std::string> ImportEntryLines(const std::string& archiveName,
                                          const DescriptionLines& lines) {
  std::vector<std::string> entry;
  entry.reserve(lines.size());
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string column = k == 0 ? archiveName : std::string();
    if (column.size() < kNameColumn) column.resize(kNameColumn, ' ');
    entry.push_back(column + lines[k]);
  }
  return entry;
}

namespace {

// Opening BRAQ.TMP refuses a link or a device; this says why before the run stops.
void RefuseOddImportList() {
  if (EntryKindAtOrStop(kImportListName) != EntryKind::Other) return;
  ReportLine(std::string(kImportListName) +
             " in the board's directory is a link or a device, not a file: it is not followed");
  RunTimeStop(RunError::PathFileAccessError);
}

}  // namespace

bool ImportListPresent() {
  RefuseOddImportList();
  return FindFirstMatch(kImportListName) == kImportListName;
}

void AppendImportEntry(const std::string& archiveName, const DescriptionLines& lines) {
  RefuseOddImportList();
  OpenTextFile(kImportListName, kTextFile, TextFileMode::Appending);
  for (const std::string& line : ImportEntryLines(archiveName, lines)) {
    WriteTextLine(kTextFile, line);
  }
  CloseAllFiles();
}

}  // namespace braq
