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
constexpr std::uint16_t kClear = 0x0C;  // the keypad's 5 without Num Lock
constexpr std::uint16_t kAlt = 0x12;
constexpr std::uint16_t kPageUp = 0x21;
constexpr std::uint16_t kPageDown = 0x22;
constexpr std::uint16_t kEnd = 0x23;
constexpr std::uint16_t kHome = 0x24;
constexpr std::uint16_t kLeft = 0x25;
constexpr std::uint16_t kUp = 0x26;
constexpr std::uint16_t kRight = 0x27;
constexpr std::uint16_t kDown = 0x28;
constexpr std::uint16_t kInsert = 0x2D;
constexpr std::uint16_t kDelete = 0x2E;
constexpr std::uint16_t kF1 = 0x70;  // to F12 in order
}  // namespace virtual_key

// The keys the event gives, one after another (the repeat count included): one byte for a
// key with a code page 437 character, 0 and the PC scan code for one without; empty for an
// event that is no key press (a release, a shift key alone, a character the code page lacks).
std::string PcKeysOf(const ConsoleKeyEvent& event);

}  // namespace braq
