// An adapter's delivery of a member: by default into the current directory (host/files/delivery.h),
// with one line on stderr and the verdict when it fails.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "host/files/delivery.h"

namespace braq {

// Copies `length` bytes of the host descriptor `source` (host/files/descriptors.h) from `offset`
// into `name`. False, with one line on stderr, when they cannot all be read or written.
bool DeliverMember(const char* adapter, int source, std::uint64_t offset, std::uint64_t length,
                   const std::string& name);

// The same for bytes held in memory.
bool DeliverBytes(const char* adapter, const std::string& bytes, const std::string& name);

// Where the members go, as DeliverWritten takes them: an extraction server's worker keeps them
// for its answer instead of writing them into the current directory.
using MemberSink = std::function<bool(const std::string& name, const MemberWriter& write,
                                      std::string& problemLine)>;
void SetMemberSink(MemberSink sink);

}  // namespace braq
