// The program's name as the board's operator knows it from its messages and its stop report.
#pragma once

#include <string_view>

namespace braq {

inline constexpr std::string_view kProgramName = "BRAQ2";

}  // namespace braq
