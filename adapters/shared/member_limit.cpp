/*
 * Checks a member's size against kDescriptionLimit, where a size equal to the limit still passes,
 * and notes the OverLimit verdict with a stderr line for a larger one.
 */
#include "shared/member_limit.h"

#include <cstdio>

#include "shared/verdict.h"

namespace braq {

bool WithinMemberLimit(const char* adapter, const std::string& archive, const std::string& member,
                       std::uint64_t size) {
  if (size <= kDescriptionLimit) return true;
  NoteVerdict(ExtractionVerdict::OverLimit);
  std::fprintf(stderr, "%s: %s: %s is larger than %llu bytes; not extracted\n", adapter,
               archive.c_str(), member.c_str(), static_cast<unsigned long long>(kDescriptionLimit));
  return false;
}

}  // namespace braq
