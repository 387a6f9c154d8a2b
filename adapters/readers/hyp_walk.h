// A HYP archive's headers: a run of members, each a header followed by its data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace braq {

struct HypMember {
  bool compressed = false;
  std::uint64_t storedSize = 0;
  std::uint64_t originalSize = 0;
  std::string name;
  std::uint64_t dataAt = 0;
};

// Reads exactly `size` bytes at `offset` of the archive; false when it cannot.
using ReadArchiveAt = std::function<bool(void* into, std::size_t size, std::uint64_t offset)>;

// The reads of an archive open as a host descriptor (host/files/descriptors.h).
ReadArchiveAt ReadsOf(int archiveFd);

// Every header of an archive of `length` bytes, checked against that length before anything
// is believed. False, with the reason, for a damaged archive.
bool WalkMembers(const ReadArchiveAt& readAt, std::uint64_t length, std::vector<HypMember>& members,
                 std::string& problem);

// The last member at the archive's top level that an asked name stands for, as the DOS
// extractors write each copy of a repeated name over the one before.
const HypMember* FindAsked(const std::vector<HypMember>& members, const std::string& name);

}  // namespace braq
