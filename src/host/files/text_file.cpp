// Text files: read a block at a time by the line rules, appended to over a Ctrl-Z at the end.
#include "host/files/text_file.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "host/files/descriptors.h"
#include "host/files/host_files.h"
#include "host/files/open_file.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
constexpr std::int64_t kEndMarkSearch = 128;
constexpr unsigned char kEndMark = 26;  // Ctrl-Z

// Fills the block anew; false at the end of the file.
bool ReadNextBlock(OpenFile& file) {
  std::size_t got = 0;
  const int error = ReadSome(file.descriptor, file.block.data(), file.block.size(), got);
  if (error != 0) StopForHostError(error);
  file.at = 0;
  file.filled = got;
  if (got == 0) file.ended = true;
  return got > 0;
}

// The next byte of a text being read, or -1 at the end of the data; `take` consumes it.
int NextByte(OpenFile& file, bool take) {
  if (file.ended) return -1;
  if (file.at == file.filled && !ReadNextBlock(file)) return -1;
  const unsigned char byte = file.block[file.at];
  if (byte == kEndMark) {
    file.ended = true;  // nothing after a Ctrl-Z is ever read
    return -1;
  }
  if (take) ++file.at;
  return byte;
}

// Once a line holds all that is kept of it, runs on to the byte that can end it.
void SkipToLineEnd(OpenFile& file) {
  while (!file.ended && (file.at < file.filled || ReadNextBlock(file))) {
    const unsigned char* data = file.block.data();
    std::size_t i = file.at;
    while (i < file.filled && data[i] != kEndMark && data[i] != '\r' && data[i] != '\n') ++i;
    file.at = i;
    if (i < file.filled) return;
  }
}

// Where an append writes, and what it writes first: over the first Ctrl-Z of the last 128
// bytes, with whatever followed it cut off, otherwise at the end; and the line end that a list
// left cut in the middle of a line (a crash, a full disk) lacks, so that no entry glues onto it.
struct AppendPlace {
  std::int64_t position = 0;
  std::string lineEnd;
};

AppendPlace FindAppendPlace(int descriptor) {
  std::int64_t size = 0;
  if (const int error = FileSizeOf(descriptor, size); error != 0) StopForHostError(error);
  // Two bytes more than the mark's search, for the line end before a mark at its start.
  const std::int64_t tailStart = std::max<std::int64_t>(0, size - kEndMarkSearch - 2);
  unsigned char tail[kEndMarkSearch + 2] = {};
  std::size_t got = 0;
  const int error =
      ReadAllAt(descriptor, tail, static_cast<std::size_t>(size - tailStart), tailStart, got);
  if (error != 0) StopForHostError(error);
  const std::size_t searchFrom = got > kEndMarkSearch ? got - kEndMarkSearch : 0;
  const void* mark = std::memchr(tail + searchFrom, kEndMark, got - searchFrom);
  const std::size_t at = mark == nullptr ? got : static_cast<const unsigned char*>(mark) - tail;
  AppendPlace place{tailStart + static_cast<std::int64_t>(at), {}};
  if (mark != nullptr) {
    if (const int cut = CutFileAt(descriptor, place.position); cut != 0) StopForHostError(cut);
  }
  const bool lineEnded = at == 0 || (at >= 2 && tail[at - 2] == '\r' && tail[at - 1] == '\n');
  if (!lineEnded) place.lineEnd = tail[at - 1] == '\r' ? "\n" : "\r\n";
  return place;
}

}  // namespace

void OpenTextFile(const std::string& name, int fileNumber, TextFileMode mode) {
  OpenFile& file = FreeFileOrStop(fileNumber);
  if (mode == TextFileMode::Reading) {
    const HostPath host = ExistingFileOrStop(name);
    file.descriptor = OpenHostFileOrStop(host.path, HostOpen::TextIn, false);
    file.kind = OpenKind::TextIn;
    file.block.resize(kReadBlock);
    return;
  }
  const HostPath host = HostPathOfOrStop(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (host.exists && IsReadOnlyFile(host.path)) RunTimeStop(RunError::PathFileAccessError);
  const int descriptor = OpenHostFileOrStop(host.path, HostOpen::TextOut, !host.exists);
  file.kind = OpenKind::TextOut;
  file.descriptor = descriptor;
  AppendPlace place = FindAppendPlace(descriptor);
  file.writeAt = place.position;
  file.lineEnd = std::move(place.lineEnd);
  if (!host.exists) file.createdPath = host.path;
}

std::string ReadTextLine(int fileNumber, std::size_t keep, bool dropHighBit) {
  OpenFile& file = OpenFileOrStop(fileNumber, OpenKind::TextIn);
  if (NextByte(file, false) < 0) RunTimeStop(RunError::InputPastEndOfFile);
  std::string line;
  for (;;) {
    const int byte = NextByte(file, true);
    if (byte < 0 || byte == '\n') break;
    if (byte == '\r') {
      if (NextByte(file, false) == '\n') NextByte(file, true);
      break;
    }
    if (byte == 0 || (dropHighBit && byte >= 128)) continue;
    if (line.size() < keep) line += static_cast<char>(byte);
    if (line.size() >= keep) SkipToLineEnd(file);
  }
  return line;
}

bool AtEndOfFile(int fileNumber) {
  return NextByte(OpenFileOrStop(fileNumber, OpenKind::TextIn), false) < 0;
}

void WriteTextLine(int fileNumber, const std::string& text) {
  OpenFile& file = OpenFileOrStop(fileNumber, OpenKind::TextOut);
  try {
    if (file.waiting.empty()) file.waiting = file.lineEnd;
    file.waiting += text;
    file.waiting += "\r\n";
  } catch (...) {
    // The lines of one open are one entry: the stop's close must not write part of it.
    std::string().swap(file.waiting);
    throw;
  }
}

}  // namespace braq
