// What every fuzz target uses: a failed check stops at once, where the sanitizers report it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace braq {

inline void FuzzCheck(bool holds) {
  if (!holds) __builtin_trap();
}

inline std::string FuzzText(const std::uint8_t* data, std::size_t size) {
  return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace braq
