// Text files under file number 1: the descriptions read line by line, the import list appended to.
#pragma once

#include <cstddef>
#include <limits>
#include <string>

namespace braq {

enum class TextFileMode { Reading, Appending };
void OpenTextFile(const std::string& name, int fileNumber, TextFileMode mode);

// The next line by the line rules (CR LF, CR or LF ends it, byte 0 is dropped,
// Ctrl-Z is the end): no line ever holds a CR or LF, so a description made on
// any system cannot put a line end of its own into the import list. Of the line's bytes only
// the first `keep` are kept (after dropping codes 128-255 when
// `dropHighBit`); the rest is read past, so a line of any length takes
// bounded memory.
std::string ReadTextLine(int fileNumber, std::size_t keep = std::numeric_limits<std::size_t>::max(),
                         bool dropHighBit = false);
bool AtEndOfFile(int fileNumber);

// The text's bytes, then CR LF. Written out by CloseAllFiles in one write; a
// write the disk cannot take leaves the file as it was before the open's first
// line and ends the run with DiskFull; memory that cannot hold the lines drops them
// all, so that no part of them is written.
void WriteTextLine(int fileNumber, const std::string& text);

}  // namespace braq
