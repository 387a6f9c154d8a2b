// The program's name as the board's operator knows it from its messages and its stop report.
#pragma once

#include <string_view>

namespace braq {

inline constexpr std::string_view kProgramName = "BRAQ2";

// The release, as the build gives it.
inline constexpr std::string_view kProgramVersion = BRAQ_VERSION;

}  // namespace braq
