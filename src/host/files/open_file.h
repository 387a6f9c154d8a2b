// The one file the program has open at a time, under file number 1: the catalogue's record
// file, a text being read or the import list being appended to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/files/dos_view.h"

namespace braq {

enum class OpenKind { None, Record, TextIn, TextOut };

struct OpenFile {
  OpenKind kind = OpenKind::None;
  int descriptor = -1;
  int recordLength = 0;
  // Text read: the block in hand, and whether the data has ended (its end or a Ctrl-Z).
  std::vector<unsigned char> block;
  std::size_t at = 0;
  std::size_t filled = 0;
  bool ended = false;
  // Text append: the lines waiting to be written, and where they go.
  std::string waiting;
  std::int64_t writeAt = 0;
  std::string lineEnd;      // written before the first line: what a line cut short lacks
  std::string createdPath;  // set when this open created the file
};

// The file open under that number as `kind`; any other number or kind stops the run with
// IllegalFunctionCall.
OpenFile& OpenFileOrStop(int fileNumber, OpenKind kind);
// The file to fill in for a new open under that number; IllegalFunctionCall when the number is
// taken or not 1.
OpenFile& FreeFileOrStop(int fileNumber);

// The host path of a file that is there; otherwise the run stops with PathNotFound or
// FileNotFound.
HostPath ExistingFileOrStop(const std::string& name);

// Writes out what is buffered and closes every open file. A write the disk cannot take leaves
// the file as it was before the open's first line and ends the run with DiskFull.
void CloseAllFiles();

}  // namespace braq
