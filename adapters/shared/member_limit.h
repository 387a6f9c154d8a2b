// The member limit: no adapter delivers a member larger than kDescriptionLimit, the most
// description one archive may bring.
#pragma once

#include <cstdint>
#include <string>

#include "harvest/description.h"

namespace braq {

// False, with one line on stderr naming archive and member, when `size` is over the limit.
bool WithinMemberLimit(const char* adapter, const std::string& archive, const std::string& member,
                       std::uint64_t size);

}  // namespace braq
