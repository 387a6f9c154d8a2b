// Delivering a member into the current directory: its bytes go into a fresh hidden file beside
// the final name, renamed over that name only once whole, so that a member that cannot be
// delivered whole leaves nothing behind.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace braq {

// Copies `length` bytes of the host descriptor `source` (host/files/descriptors.h) from `offset`
// into `name`. False, with one line on stderr, when they cannot all be read or written.
bool DeliverMember(const char* adapter, int source, std::uint64_t offset, std::uint64_t length,
                   const std::string& name);

// The same for bytes held in memory.
bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name);

// Puts the member's bytes into the partial file's host descriptor; false, with the reason, when
// it cannot.
using MemberWriter = std::function<bool(int target, std::string& problem)>;

// The delivery itself, on each platform its own partial file and rename. `name` is replaced only
// when it is a file (POSIX: or a link); anything else is left alone with one line on stderr.
bool DeliverWritten(const char* adapter, const std::string& name, const MemberWriter& write);

}  // namespace braq
