#include "shared/delivery.h"

#include "host/files/descriptors.h"
#include "shared/error_text.h"
#include "shared/verdict.h"

namespace braq {
namespace {

bool CopyBytes(int source, std::uint64_t offset, std::uint64_t length, int target,
               std::string& problem, bool& endedEarly) {
  static char buffer[65536];
  while (length > 0) {
    const std::size_t want =
        length < sizeof buffer ? static_cast<std::size_t>(length) : sizeof buffer;
    std::size_t got = 0;
    int error = ReadAllAt(source, buffer, want, static_cast<std::int64_t>(offset), got);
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
    offset += got;
    length -= got;
  }
  return true;
}

// A member the archive holds whole that does not reach the directory is the host's doing.
bool Delivered(bool delivered, bool endedEarly) {
  if (!delivered)
    NoteVerdict(endedEarly ? ExtractionVerdict::Damaged : ExtractionVerdict::Undelivered);
  return delivered;
}

}  // namespace

bool DeliverMember(const char* adapter, int source, std::uint64_t offset, std::uint64_t length,
                   const std::string& name) {
  bool endedEarly = false;
  return Delivered(DeliverWritten(adapter, name,
                                  [&](int target, std::string& problem) {
                                    return CopyBytes(source, offset, length, target, problem,
                                                     endedEarly);
                                  }),
                   endedEarly);
}

bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name) {
  return Delivered(DeliverWritten(adapter, name,
                                  [&](int target, std::string& problem) {
                                    const int error = WriteAll(target, bytes.data(), bytes.size());
                                    if (error != 0) problem = HostErrorText(error);
                                    return error == 0;
                                  }),
                   false);
}

}  // namespace braq
