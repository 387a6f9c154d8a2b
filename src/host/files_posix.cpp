// The program's files through the DOS view: one open file at a time, under file number 1.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include "host/descriptors.h"
#include "host/dos_names.h"
#include "host/dos_view.h"
#include "host/files.h"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

namespace {

constexpr int kOnlyFileNumber = 1;
constexpr std::size_t kReadBlock = std::size_t{64} * 1024;
constexpr off_t kEndMarkSearch = 128;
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
  off_t writeAt = 0;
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

int OpenOrStop(const std::string& path, int flags, unsigned mode = 0) {
  const int descriptor = OpenDescriptor(path.c_str(), flags, mode);
  if (descriptor < 0) StopForHostError(errno);
  return descriptor;
}

// DOS refuses to open a directory or a device as a file.
void StopUnlessRegular(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    const int error = errno;
    close(descriptor);
    StopForHostError(error);
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    RunTimeStop(RunError::PathFileAccessError);
  }
}

HostPath ExistingFileOrStop(const std::string& name) {
  HostPath host = ResolveDosPath(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (!host.exists) RunTimeStop(RunError::FileNotFound);
  return host;
}

// Fills the block anew; false at the end of the file.
bool ReadNextBlock() {
  ssize_t got;
  do {
    got = read(theFile.descriptor, theFile.block.data(), theFile.block.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) StopForHostError(errno);
  theFile.at = 0;
  theFile.filled = static_cast<std::size_t>(got);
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

int WriteAllWithinSizeLimit(int descriptor, const std::string& bytes, off_t offset) {
  // A file over the size limit must fail with EFBIG, not end the process.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &before);
  const int error = WriteAllAt(descriptor, bytes.data(), bytes.size(), offset);
  sigaction(SIGXFSZ, &before, nullptr);
  return error;
}

// The write position of an append: over the first Ctrl-Z of the last 128 bytes, with
// whatever followed it cut off; otherwise the end.
off_t AppendPosition(int descriptor) {
  struct stat status {};
  if (fstat(descriptor, &status) != 0) StopForHostError(errno);
  const off_t size = status.st_size;
  const off_t tailStart = std::max<off_t>(0, size - kEndMarkSearch);
  unsigned char tail[kEndMarkSearch] = {};
  std::size_t got = 0;
  const int error =
      ReadAllAt(descriptor, tail, static_cast<std::size_t>(size - tailStart), tailStart, got);
  if (error != 0) StopForHostError(error);
  const unsigned char* mark = static_cast<const unsigned char*>(std::memchr(tail, kEndMark, got));
  if (mark == nullptr) return tailStart + static_cast<off_t>(got);
  const off_t position = tailStart + (mark - tail);
  if (ftruncate(descriptor, position) != 0) StopForHostError(errno);
  return position;
}

// Retries an interrupted cut-back. One the file system refuses leaves part of the entry behind,
// and the caller's stop for the failed write, its cause, reports the run as failed all the same.
void CutBackAfterFailedWrite(int descriptor, off_t length) {
  while (ftruncate(descriptor, length) != 0 && errno == EINTR) {
  }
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
    // A symbolic link goes, never what it points to.
    if (unlink(HostPathIn(found.place.directory, match.hostName).c_str()) != 0) {
      StopForHostError(errno);
    }
  }
}

void MakeWritable(const std::string& name) {
  const DosMatches found = FindMatchingFiles(name);
  for (const DosMatch& match : found.matches) {
    const std::string path = HostPathIn(found.place.directory, match.hostName);
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    // A refusal here shows at the delete that follows, as the read-only file it is.
    if ((status.st_mode & S_IWUSR) == 0)
      (void)chmod(path.c_str(), (status.st_mode & 07777) | S_IWUSR);
  }
}

void CloseAllFiles() {
  OpenFile file = std::move(theFile);
  theFile = OpenFile{};
  if (file.kind == FileKind::None) return;
  if (file.kind == FileKind::TextOut && !file.waiting.empty()) {
    const int error = WriteAllWithinSizeLimit(file.descriptor, file.waiting, file.writeAt);
    if (error != 0) {
      // No part of a failing entry stays behind, nor a list this open created empty.
      CutBackAfterFailedWrite(file.descriptor, file.writeAt);
      close(file.descriptor);
      if (!file.createdPath.empty() && file.writeAt == 0) (void)unlink(file.createdPath.c_str());
      if (error == ENOSPC || error == EFBIG || error == EDQUOT) RunTimeStop(RunError::DiskFull);
      StopForHostError(error);
    }
  }
  if (close(file.descriptor) != 0 && errno != EINTR) StopForHostError(errno);
}

void OpenRecordFile(const std::string& name, int fileNumber, int recordLength) {
  CheckNothingOpen(fileNumber);
  if (recordLength < 1) RunTimeStop(RunError::IllegalFunctionCall);
  const HostPath host = ExistingFileOrStop(name);
  const int descriptor = OpenOrStop(host.path, O_RDONLY | O_CLOEXEC);
  StopUnlessRegular(descriptor);
  theFile.kind = FileKind::Record;
  theFile.descriptor = descriptor;
  theFile.recordLength = recordLength;
}

std::int32_t FileLength(int fileNumber) {
  CheckFileNumber(fileNumber, FileKind::Record);
  struct stat status {};
  if (fstat(theFile.descriptor, &status) != 0) StopForHostError(errno);
  // Past what 32 bits can tell, the length stays at the largest they can.
  return static_cast<std::int32_t>(
      std::min<off_t>(status.st_size, std::numeric_limits<std::int32_t>::max()));
}

void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length) {
  CheckFileNumber(fileNumber, FileKind::Record);
  if (recordNumber < 1) RunTimeStop(RunError::BadRecordNumber);
  const off_t start = static_cast<off_t>(recordNumber - 1) * theFile.recordLength;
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
    // Never through a link, and never held up by a pipe that nobody writes to.
    const int descriptor = OpenOrStop(host.path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    StopUnlessRegular(descriptor);
    theFile.kind = FileKind::TextIn;
    theFile.descriptor = descriptor;
    theFile.block.resize(kReadBlock);
    return;
  }
  const HostPath host = ResolveDosPath(name);
  if (host.directoryMissing) RunTimeStop(RunError::PathNotFound);
  if (host.exists && IsReadOnlyFile(host.path)) RunTimeStop(RunError::PathFileAccessError);
  const int descriptor =
      OpenOrStop(host.path, O_RDWR | O_CLOEXEC | (host.exists ? 0 : O_CREAT), 0666);
  StopUnlessRegular(descriptor);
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
  const DosPlace place = LocateDosPath(name);
  if (!place.directoryFound || place.name.empty()) return std::nullopt;
  const std::optional<std::string> hostName = FindHostName(place.directory, place.name);
  if (!hostName) return std::nullopt;
  return HostPathIn(place.directory, *hostName);
}

}  // namespace

EntryKind EntryKindAt(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  if (!path) return EntryKind::None;
  struct stat status {};
  if (lstat(path->c_str(), &status) != 0) {
    if (errno == ENOENT) return EntryKind::None;
    StopForHostError(errno);
  }
  if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
  return S_ISREG(status.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

void RemoveEntry(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  if (path && unlink(path->c_str()) != 0 && errno != ENOENT) StopForHostError(errno);
}

}  // namespace braq
