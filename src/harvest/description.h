// A description file shaped into lines, and the import list BRAQ.TMP.
#pragma once

#include <string>
#include <vector>

namespace braq {

// The import list in the current directory that the board's file program takes in.
inline constexpr const char* kImportListName = "BRAQ.TMP";

constexpr std::size_t kLineWidth = 72;
constexpr std::size_t kFirstLineWidth = 60;
constexpr std::size_t kNameColumn = 14;

// The most description one archive may bring, 1 MiB, counted twice the same way: no adapter
// delivers a larger member (its bytes as they are), and no entry holds more shaped text (the
// lines as kept, 60 bytes for the first and 72 for each other, without the name column and line
// ends: 14,563 lines).
inline constexpr std::size_t kDescriptionLimit = std::size_t{1} << 20;

// Lines 1 to n at positions 0 to n-1, each already shaped.
using DescriptionLines = std::vector<std::string>;

std::string StripHighBit(const std::string& text);

// Line k (1-based) cut and padded: 60 characters for line 1, 72 for the others.
std::string ShapeDescriptionLine(const std::string& line, std::size_t k, bool dropHighBit);

// What a description file gives: its lines read and shaped, or none. A file that yields no line
// at all (empty, or Ctrl-Z first) gives no lines, so the caller can treat it as absent; one whose
// lines would pass kDescriptionLimit is read no further and gives none, `overLimit` set.
struct Description {
  DescriptionLines lines;
  bool overLimit = false;
};
Description ReadDescriptionFile(const std::string& name, bool dropHighBit);

// The entry's lines as they go into BRAQ.TMP, without line ends.
std::vector<std::string> ImportEntryLines(const std::string& archiveName,
                                          const DescriptionLines& lines);

// Appends the entry. BRAQ.TMP that is a link or a device is never followed or written: one
// line on standard error names it and the run stops with "Path/File access error".
void AppendImportEntry(const std::string& archiveName, const DescriptionLines& lines);

// Whether BRAQ.TMP is there to be imported; a link or a device there stops the run as above.
bool ImportListPresent();

}  // namespace braq
