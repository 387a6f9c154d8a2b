/*
 * Treats the one open file as a row of records of equal length. OpenRecordFile must succeed first:
 * it stores the descriptor and the length that FileLength and ReadRecord get back through
 * OpenFileOrStop.
 */
#include "host/files/record_file.h"

#include <algorithm>
#include <limits>

#include "host/files/descriptors.h"
#include "host/files/host_files.h"
#include "host/files/open_file.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

void OpenRecordFile(const std::string& name, int fileNumber, int recordLength) {
  OpenFile& file = FreeFileOrStop(fileNumber);
  if (recordLength < 1) RunTimeStop(RunError::IllegalFunctionCall);
  const HostPath host = ExistingFileOrStop(name);
  file.descriptor = OpenHostFileOrStop(host.path, HostOpen::Record, false);
  // The kind is set only once the descriptor is there; while it is None, CloseAllFiles has nothing
  // to close.
  file.kind = OpenKind::Record;
  file.recordLength = recordLength;
}

std::int32_t FileLength(int fileNumber) {
  const OpenFile& file = OpenFileOrStop(fileNumber, OpenKind::Record);
  std::int64_t size = 0;
  if (const int error = FileSizeOf(file.descriptor, size); error != 0) StopForHostError(error);
  // Past what 32 bits can tell, the length stays at the largest they can.
  return static_cast<std::int32_t>(
      std::min<std::int64_t>(size, std::numeric_limits<std::int32_t>::max()));
}

void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length) {
  const OpenFile& file = OpenFileOrStop(fileNumber, OpenKind::Record);
  if (recordNumber < 1) RunTimeStop(RunError::BadRecordNumber);
  // Records count from 1: record 3 of 128 bytes starts at 2 * 128 = 256. The product is taken in
  // 64 bits, as a start past 2 GB would overflow 32.
  const std::int64_t start = static_cast<std::int64_t>(recordNumber - 1) * file.recordLength;
  std::size_t got = 0;
  const std::size_t wanted = static_cast<std::size_t>(std::max(length, 0));
  const int error = ReadAllAt(file.descriptor, area, wanted, start, got);
  if (error != 0) StopForHostError(error);
  // What the file did not supply becomes zeros: with 100 of 128 bytes read, bytes 100 to 127 are
  // cleared.
  std::fill(area + got, area + wanted, static_cast<unsigned char>(0));
}

}  // namespace braq
