// The name the program's messages and its stop report print.
#pragma once

#include <string_view>

namespace braq {

inline constexpr std::string_view kProgramName = "BRAQ2";

// The release, as the build gives it.
inline constexpr std::string_view kProgramVersion = BRAQ_VERSION;

}  // namespace braq
