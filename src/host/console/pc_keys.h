// What a console key event means as a PC key: the codes PollKey gives.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

// The fields of a console key event that decide the key. The shift-state bits and the
// virtual-key numbers are the console's own.
struct ConsoleKeyEvent {
  bool keyDown = true;
  std::uint16_t repeatCount = 1;
  std::uint16_t virtualKey = 0;
  std::uint16_t scanCode = 0;
  char16_t character = 0;  // UTF-16; 0 for a key without a character
  std::uint32_t shiftState = 0;
};

namespace shift_state {
constexpr std::uint32_t kRightAlt = 0x0001;
constexpr std::uint32_t kLeftAlt = 0x0002;
constexpr std::uint32_t kRightCtrl = 0x0004;
constexpr std::uint32_t kLeftCtrl = 0x0008;
constexpr std::uint32_t kShift = 0x0010;
}  // namespace shift_state

namespace virtual_key {
constexpr std::uint16_t kCancel = 0x03;  // Ctrl-Break
constexpr std::uint16_t kTab = 0x09;
constexpr std::uint16_t kAlt = 0x12;
}  // namespace virtual_key

// The keys the event gives, one after another (the repeat count included): one byte for a
// key with a code page 437 character, 0 and the PC scan code for one without; empty for an
// event that is no key press (a release, a shift key alone, a character the code page lacks).
std::string PcKeysOf(const ConsoleKeyEvent& event);

}  // namespace braq
