// Delivering a member into the current directory: its bytes go into a fresh hidden file beside
// the final name, renamed over that name only once whole, so that a member that cannot be
// delivered whole leaves nothing behind. The adapters deliver so, and so does braq with what an
// extraction server hands it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace braq {

// Puts the member's bytes into the partial file's host descriptor; false, with the reason, when
// it cannot.
using MemberWriter = std::function<bool(int target, std::string& problem)>;

// Copies `length` bytes of the host descriptor `source` (host/files/descriptors.h) from
// `offset`; `endedEarly` is set when the source ends before them.
MemberWriter CopyingWriter(int source, std::uint64_t offset, std::uint64_t length,
                           bool& endedEarly);

// What stands around the partial file on POSIX, for the adapters: their ending signals held while
// it is made and renamed, its name told to their handlers, and nothing renamed into place once the
// run that asked for it has ended. By default nothing.
struct DeliveryGuard {
  void (*holdSignals)() = nullptr;
  void (*releaseSignals)() = nullptr;
  void (*notePartialFile)(const char* name) = nullptr;  // nullptr: none
  bool (*runEnded)() = nullptr;
};
void SetDeliveryGuard(const DeliveryGuard& guard);

// The delivery, on each platform its own partial file and rename. `name` is replaced only when it
// is a file (POSIX: or a link); anything else is left alone. False, with the line that says why
// (without the deliverer's name): "FILE_ID.DIZ exists and is not a file; left alone".
bool DeliverWritten(const std::string& name, const MemberWriter& write, std::string& problemLine);

}  // namespace braq
