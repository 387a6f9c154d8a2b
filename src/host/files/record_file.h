// The catalogue's record file: fixed-length records read by number, under file number 1.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

// Read only, sharing nothing denied.
void OpenRecordFile(const std::string& name, int fileNumber, int recordLength);
std::int32_t FileLength(int fileNumber);
// Record 1 is the first; what lies past the file's end reads as zero bytes.
void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length);

}  // namespace braq
