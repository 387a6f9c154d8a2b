// The program's files through the DOS view: one open file at a time, under file number 1.
#include "host/files/files.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "host/files/descriptors.h"
#include "host/files/dos_view.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr int kOnlyFileNumber = 1;
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
constexpr std::int64_t kEndMarkSearch = 128;
constexpr unsigned char kEndMark = 26;  // Ctrl-Z

enum class FileKind { None, Record, TextIn, TextOut };

struct OpenFile {
  FileKind kind = FileKind::None;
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
  std::string createdPath;  // set when this open created the file
};

OpenFile theFile;

void CheckFileNumber(int fileNumber, FileKind kind) {
  if (fileNumber != kOnlyFileNumber || theFile.kind != kind)
    RunTimeStop(RunError::IllegalFunctionCall);
}

void CheckNothingOpen(int fileNumber) {
  if (fileNumber != kOnlyFileNumber || theFile.kind != FileKind::None) {
    RunTimeStop(RunError::IllegalFunctionCall);
  }
}

HostPath ExistingFileOrStop(const std::string& name) {
  HostPath host = HostPathOfOrStop(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (!host.exists) RunTimeStop(RunError::FileNotFound);
  return host;
}

// Fills the block anew; false at the end of the file.
bool ReadNextBlock() {
  std::size_t got = 0;
  const int error = ReadSome(theFile.descriptor, theFile.block.data(), theFile.block.size(), got);
  if (error != 0) StopForHostError(error);
  theFile.at = 0;
  theFile.filled = got;
  if (got == 0) theFile.ended = true;
  return got > 0;
}

// The next byte of a text being read, or -1 at the end of the data; `take` consumes it.
int NextByte(bool take) {
  if (theFile.ended) return -1;
  if (theFile.at == theFile.filled && !ReadNextBlock()) return -1;
  const unsigned char byte = theFile.block[theFile.at];
  if (byte == kEndMark) {
    theFile.ended = true;  // nothing after a Ctrl-Z is ever read
    return -1;
  }
  if (take) ++theFile.at;
  return byte;
}

// Once a line holds all that is kept of it, runs on to the byte that can end it.
void SkipToLineEnd(bool& afterLineFeed) {
  while (!theFile.ended && (theFile.at < theFile.filled || ReadNextBlock())) {
    const unsigned char* data = theFile.block.data();
    std::size_t i = theFile.at;
    for (; i < theFile.filled; ++i) {
      const unsigned char byte = data[i];
      if (byte == kEndMark || (byte == '\r' && !afterLineFeed)) break;
      afterLineFeed = byte == '\n';
    }
    theFile.at = i;
    if (i < theFile.filled) return;
  }
}

// The write position of an append: over the first Ctrl-Z of the last 128 bytes, with
// whatever followed it cut off; otherwise the end.
std::int64_t AppendPosition(int descriptor) {
  std::int64_t size = 0;
  if (const int error = FileSizeOf(descriptor, size); error != 0) StopForHostError(error);
  const std::int64_t tailStart = std::max<std::int64_t>(0, size - kEndMarkSearch);
  unsigned char tail[kEndMarkSearch] = {};
  std::size_t got = 0;
  const int error =
      ReadAllAt(descriptor, tail, static_cast<std::size_t>(size - tailStart), tailStart, got);
  if (error != 0) StopForHostError(error);
  const unsigned char* mark = static_cast<const unsigned char*>(std::memchr(tail, kEndMark, got));
  if (mark == nullptr) return tailStart + static_cast<std::int64_t>(got);
  const std::int64_t position = tailStart + (mark - tail);
  if (const int cut = CutFileAt(descriptor, position); cut != 0) StopForHostError(cut);
  return position;
}

}  // namespace

DirectorySearch StartDirectorySearch(const std::string& pattern) {
  return DirectorySearch{ListMatchingFiles(pattern), 0};
}

std::string FindNextMatch(DirectorySearch& search) {
  if (search.next >= search.names.size()) {
    search = DirectorySearch{};
    return std::string();
  }
  return std::move(search.names[search.next++]);
}

std::string FindFirstMatch(const std::string& pattern) {
  DirectorySearch search = StartDirectorySearch(pattern);
  return FindNextMatch(search);
}

void DeleteFiles(const std::string& name) {
  const DosMatches found = FindMatchingFiles(name);
  if (!found.place.directoryFound) RunTimeStop(RunError::PathNotFound);
  if (found.matches.empty()) RunTimeStop(RunError::FileNotFound);
  for (const DosMatch& match : found.matches) {
    if (IsReadOnlyFile(HostPathIn(found.place.directory, match.hostName)))
      RunTimeStop(RunError::PathFileAccessError);
  }
  for (const DosMatch& match : found.matches) {
    const int error = RemoveHostFile(HostPathIn(found.place.directory, match.hostName));
    if (error != 0) StopForHostError(error);
  }
}

void MakeWritable(const std::string& name) {
  const DosMatches found = FindMatchingFiles(name);
  for (const DosMatch& match : found.matches) {
    // A refusal here shows at the delete that follows, as the read-only file it is.
    MakeHostFileWritable(HostPathIn(found.place.directory, match.hostName));
  }
}

void CloseAllFiles() {
  OpenFile file = std::move(theFile);
  theFile = OpenFile{};
  if (file.kind == FileKind::None) return;
  if (file.kind == FileKind::TextOut && !file.waiting.empty()) {
    const int error = WriteHostFileAt(file.descriptor, file.waiting, file.writeAt);
    if (error != 0) {
      // No part of a failing entry stays behind, nor a list this open created empty. A cut the
      // file system refuses leaves part of the entry; the stop for the write reports it all the
      // same.
      (void)CutFileAt(file.descriptor, file.writeAt);
      (void)CloseDescriptor(file.descriptor);
      if (!file.createdPath.empty() && file.writeAt == 0) (void)RemoveHostFile(file.createdPath);
      StopForHostError(error);
    }
  }
  if (const int error = CloseDescriptor(file.descriptor); error != 0) StopForHostError(error);
}

void OpenRecordFile(const std::string& name, int fileNumber, int recordLength) {
  CheckNothingOpen(fileNumber);
  if (recordLength < 1) RunTimeStop(RunError::IllegalFunctionCall);
  const HostPath host = ExistingFileOrStop(name);
  theFile.descriptor = OpenHostFile(host.path, HostOpen::Record, false);
  theFile.kind = FileKind::Record;
  theFile.recordLength = recordLength;
}

std::int32_t FileLength(int fileNumber) {
  CheckFileNumber(fileNumber, FileKind::Record);
  std::int64_t size = 0;
  if (const int error = FileSizeOf(theFile.descriptor, size); error != 0) StopForHostError(error);
  // Past what 32 bits can tell, the length stays at the largest they can.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length) {
  CheckFileNumber(fileNumber, FileKind::Record);
  if (recordNumber < 1) RunTimeStop(RunError::BadRecordNumber);
  const std::int64_t start = static_cast<std::int64_t>(recordNumber - 1) * theFile.recordLength;
  std::size_t got = 0;
  const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
  const int error = ReadAllAt(theFile.descriptor, area, wanted, start, got);
  if (error != 0) StopForHostError(error);
  std::fill(area + got, area + wanted, static_cast<unsigned char>(0));
}

void OpenTextFile(const std::string& name, int fileNumber, TextFileMode mode) {
  CheckNothingOpen(fileNumber);
  if (mode == TextFileMode::Reading) {
    const HostPath host = ExistingFileOrStop(name);
    theFile.descriptor = OpenHostFile(host.path, HostOpen::TextIn, false);
    theFile.kind = FileKind::TextIn;
    theFile.block.resize(kReadBlock);
    return;
  }
  const HostPath host = HostPathOfOrStop(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (host.exists && IsReadOnlyFile(host.path)) RunTimeStop(RunError::PathFileAccessError);
  const int descriptor = OpenHostFile(host.path, HostOpen::TextOut, !host.exists);
  theFile.kind = FileKind::TextOut;
  theFile.descriptor = descriptor;
  theFile.writeAt = AppendPosition(descriptor);
  if (!host.exists) theFile.createdPath = host.path;
}

std::string ReadTextLine(int fileNumber, std::size_t keep, bool dropHighBit) {
  CheckFileNumber(fileNumber, FileKind::TextIn);
  if (AtEndOfFile(fileNumber)) RunTimeStop(RunError::InputPastEndOfFile);
  std::string line;
  bool afterLineFeed = false;  // a CR right after a lone LF is a character too
  for (;;) {
    const int byte = NextByte(true);
    if (byte < 0) break;
    if (byte == '\r' && !afterLineFeed) {
      if (NextByte(false) == '\n') NextByte(true);
      break;
    }
    afterLineFeed = byte == '\n';
    if (byte == 0 || (dropHighBit && byte >= 128)) continue;
    if (line.size() < keep) line += static_cast<char>(byte);
    if (line.size() >= keep) SkipToLineEnd(afterLineFeed);
  }
  return line;
}

bool AtEndOfFile(int fileNumber) {
  CheckFileNumber(fileNumber, FileKind::TextIn);
  return NextByte(false) < 0;
}

void WriteTextLine(int fileNumber, const std::string& text) {
  CheckFileNumber(fileNumber, FileKind::TextOut);
  try {
    theFile.waiting += text;
    theFile.waiting += "\r\n";
  } catch (...) {
    // The lines of one open are one entry: the stop's close must not write part of it.
    std::string().swap(theFile.waiting);
    throw;
  }
}

namespace {

// The host path of the entry a DOS name stands for, none when nothing is there.
std::optional<std::string> EntryPath(const std::string& name) {
  const DosPlace place = FindDosPlaceOrStop(name);
  if (!place.directoryFound || place.name.empty()) return std::nullopt;
  const std::optional<std::string> hostName = FindHostName(place.directory, place.name);
  if (!hostName) return std::nullopt;
  return HostPathIn(place.directory, *hostName);
}

}  // namespace

EntryKind EntryKindAt(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  return path ? HostEntryKind(*path) : EntryKind::None;
}

void RemoveEntry(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  if (!path) return;
  const int error = RemoveHostFile(*path);
  if (error != 0 && RunTimeErrorFromHost(error) != RunError::FileNotFound) StopForHostError(error);
}

}  // namespace braq
