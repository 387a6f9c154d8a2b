/*
 * Walks a HYP archive from header to header through a read callback and lists its members in
 * archive order, without reading or decoding their data. WalkMembers stops at the first header
 * that does not fit, and what it listed before that stays in `members`, so its result must be
 * checked before FindAsked searches the list.
 */
#include "readers/hyp_walk.h"

#include "host/files/descriptors.h"
#include "shared/names.h"

namespace braq {
namespace {

// The fixed part of a header, little-endian: 1Ah; "ST" or "HP"; the version;
// compressed size; original size; DOS date and time; checksum; attribute; name length.
constexpr std::size_t kFixedHeader = 22;
constexpr unsigned char kMark = 0x1A;

std::uint32_t Dword(const unsigned char* at) {
  // Each byte is widened before its shift, as a top byte of 80h or more would overflow a signed
  // int. Bytes 10h 27h 00h 00h give 10000.
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

}  // namespace

ReadArchiveAt ReadsOf(int archiveFd) {
  return [archiveFd](void* into, std::size_t size, std::uint64_t offset) {
    std::size_t got = 0;
    // A read can succeed yet come up short at the file's end, so the count is checked too.
    return ReadAllAt(archiveFd, into, size, static_cast<std::int64_t>(offset), got) == 0 &&
           got == size;
  };
}

bool WalkMembers(const ReadArchiveAt& readAt, std::uint64_t length, std::vector<HypMember>& members,
                 std::string& problem) {
  std::uint64_t at = 0;
  while (at < length) {
    unsigned char header[kFixedHeader];
    if (length - at < kFixedHeader || !readAt(header, sizeof header, at)) {
      problem = "a header is cut off";
      return false;
    }
    const bool stored = header[1] == 'S' && header[2] == 'T';
    const bool compressed = header[1] == 'H' && header[2] == 'P';
    if (header[0] != kMark || (!stored && !compressed)) {
      problem = "no member header where one should be";
      return false;
    }
    HypMember member;
    member.compressed = compressed;
    member.storedSize = Dword(header + 4);
    member.originalSize = Dword(header + 8);
    const std::size_t nameLength = header[21];
    const std::uint64_t nameAt = at + kFixedHeader;
    member.name.resize(nameLength);
    if (length - nameAt < nameLength || !readAt(member.name.data(), nameLength, nameAt)) {
      problem = "a member's name is cut off";
      return false;
    }
    member.dataAt = nameAt + nameLength;
    // Subtracting from `length` cannot wrap, as the checks above keep `dataAt` within it. With
    // `length` 100 and an 11-byte name at offset 22, `dataAt` is 33 and at most 67 bytes fit.
    if (length - member.dataAt < member.storedSize) {
      problem = "a member's data runs past the end";
      return false;
    }
    // Callers hold the original size to the member limit but deliver the stored size.
    if (stored && member.storedSize != member.originalSize) {
      problem = "a stored member's two sizes differ";
      return false;
    }
    at = member.dataAt + member.storedSize;
    members.push_back(std::move(member));
  }
  return true;
}

const HypMember* FindAsked(const std::vector<HypMember>& members, const std::string& name) {
  const HypMember* found = nullptr;
  for (const HypMember& member : members) {
    if (member.name.find_first_of("\\/:") == std::string::npos &&
        SameIgnoringCase(member.name, name))
      found = &member;
  }
  // Points into `members`, which must stay unchanged while it is used.
  return found;
}

}  // namespace braq
