// A catalogue record of any bytes: every field stays inside its room and holds exactly its bytes.
#include <algorithm>
#include <cstring>

#include "catalog/file_area.h"
#include "fuzz_check.h"
#include "host/files/dos_names.h"

namespace {

// The expected field, worked out separately from the accessors: a length byte at `offset`, then
// the text. A length beyond the room is cut to it, so 200 in a room of 60 gives 60 bytes; zero
// bytes inside are kept.
std::string RoomBytes(const braq::FileAreaRecord& record, int offset, int room) {
  const int length = std::min<int>(record.bytes[offset], room);
  return std::string(reinterpret_cast<const char*>(record.bytes.data()) + offset + 1, length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  FileAreaRecord record;
  // A longer input is cut to the record; a shorter one sets only its leading bytes.
  std::memcpy(record.bytes.data(), data, std::min(size, record.bytes.size()));

  FuzzCheck(AreaName(record) == RoomBytes(record, kNameOffset, kNameRoom));
  const std::string primary = PrimaryPath(record);
  FuzzCheck(primary == UpperCase(RoomBytes(record, kPrimaryPathOffset, kPathRoom)));
  FuzzCheck(
      std::none_of(primary.begin(), primary.end(), [](char c) { return c >= 'a' && c <= 'z'; }));
  for (int k = 1; k <= 3; ++k) {
    const int offset = kSecondaryPathOffset[k - 1];
    // The length byte alone decides whether the path is there, even when it exceeds the room.
    FuzzCheck(HasSecondaryPath(record, k) == (record.bytes[offset] > 0));
    FuzzCheck(SecondaryPath(record, k) == RoomBytes(record, offset, kPathRoom));
  }
  return 0;
}
