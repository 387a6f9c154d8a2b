/*
 * Builds a writer that copies one stretch of an open source into a target, a buffer at a time,
 * reading by offset and writing at the target's position.
 */
#include "host/files/delivery.h"

#include "host/files/descriptors.h"
#include "host/session/host_errors.h"

namespace braq {

MemberWriter CopyingWriter(int source, std::uint64_t offset, std::uint64_t length,
                           bool& endedEarly) {
  // `endedEarly` is held by reference, so the caller's variable must outlive the writer.
  return [source, offset, length, &endedEarly](int target, std::string& problem) {
    static char buffer[65536];
    std::uint64_t at = offset;
    for (std::uint64_t left = length; left > 0;) {
      // A length of 150000 goes as 65536, 65536 and 18928 bytes.
      const std::size_t want =
          left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
      std::size_t got = 0;
      int error = ReadAllAt(source, buffer, want, static_cast<std::int64_t>(at), got);
      if (error == 0 && got == 0) {
        endedEarly = true;
        problem = "the archive ends early";
        return false;
      }
      if (error == 0) error = WriteAll(target, buffer, got);
      if (error != 0) {
        problem = HostErrorText(error);
        return false;
      }
      at += got;
      left -= got;
    }
    return true;
  };
}

}  // namespace braq
