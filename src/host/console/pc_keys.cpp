#include "host/console/pc_keys.h"

#include <algorithm>

#include "host/console/cp437.h"

namespace braq {

namespace {

// The PC scan codes of a key without a character, plain and with Shift, Ctrl or Alt held;
// 0 where the key gives its character instead, or nothing.
struct ExtendedKey {
  std::uint16_t virtualKey;
  unsigned char plain;
  unsigned char shift;
  unsigned char ctrl;
  unsigned char alt;
};

// clang-format off
constexpr ExtendedKey kExtendedKeys[] = {
    {0x70, 59, 84, 94, 104},   {0x71, 60, 85, 95, 105},   {0x72, 61, 86, 96, 106},    // F1-F3
    {0x73, 62, 87, 97, 107},   {0x74, 63, 88, 98, 108},   {0x75, 64, 89, 99, 109},    // F4-F6
    {0x76, 65, 90, 100, 110},  {0x77, 66, 91, 101, 111},  {0x78, 67, 92, 102, 112},   // F7-F9
    {0x79, 68, 93, 103, 113},  {0x7A, 133, 135, 137, 139}, {0x7B, 134, 136, 138, 140}, // F10-F12
    {0x24, 71, 71, 119, 151},  // Home
    {0x26, 72, 72, 141, 152},  // Up
    {0x21, 73, 73, 132, 153},  // Page Up
    {0x25, 75, 75, 115, 155},  // Left
    {0x0C, 76, 76, 143, 0},    // the keypad's 5 without Num Lock
    {0x27, 77, 77, 116, 157},  // Right
    {0x23, 79, 79, 117, 159},  // End
    {0x28, 80, 80, 145, 154},  // Down
    {0x22, 81, 81, 118, 161},  // Page Down
    {0x2D, 82, 82, 146, 162},  // Insert
    {0x2E, 83, 83, 147, 163},  // Delete
    {virtual_key::kTab, 0, 15, 148, 165},
};
// clang-format on

constexpr std::uint32_t kAnyAlt = shift_state::kLeftAlt | shift_state::kRightAlt;
constexpr std::uint32_t kAnyCtrl = shift_state::kLeftCtrl | shift_state::kRightCtrl;

std::string Extended(unsigned char scanCode) {
  return std::string{'\0', static_cast<char>(scanCode)};
}

std::string Character(char16_t character) {
  const int byte = Cp437ByteOf(character);
  return byte < 0 ? std::string{} : std::string(1, static_cast<char>(byte));
}

// Alt with a letter or a digit row key has no character on the PC: the letter's scan code,
// and 120 to 131 for the keys 1 to 0, - and =.
unsigned char AltScanCode(std::uint16_t scanCode) {
  if (scanCode >= 2 && scanCode <= 13) return static_cast<unsigned char>(scanCode + 118);
  const bool letterRow = (scanCode >= 16 && scanCode <= 25) || (scanCode >= 30 && scanCode <= 38) ||
                         (scanCode >= 44 && scanCode <= 50);
  return letterRow ? static_cast<unsigned char>(scanCode) : 0;
}

std::string KeyOf(const ConsoleKeyEvent& event) {
  // Ctrl-Break leaves a key of code 0 and scan code 0.
  if (event.virtualKey == virtual_key::kCancel) return Extended(0);
  // Ctrl with Alt is AltGr, which types characters.
  const bool alt = (event.shiftState & kAnyAlt) != 0 && (event.shiftState & kAnyCtrl) == 0;
  const bool ctrl = !alt && (event.shiftState & kAnyCtrl) != 0;
  const bool shift = (event.shiftState & shift_state::kShift) != 0;
  for (const ExtendedKey& key : kExtendedKeys) {
    if (key.virtualKey != event.virtualKey) continue;
    const unsigned char code = alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
    if (code != 0) return Extended(code);
    break;
  }
  if (event.character == 0) return {};
  if (alt) {
    const unsigned char code = AltScanCode(event.scanCode);
    if (code != 0) return Extended(code);
  }
  return Character(event.character);
}

}  // namespace

std::string PcKeysOf(const ConsoleKeyEvent& event) {
  if (!event.keyDown) {
    // A character typed as Alt and keypad digits comes with the release of Alt.
    const bool altRelease = event.virtualKey == virtual_key::kAlt && event.character != 0;
    return altRelease ? Character(event.character) : std::string{};
  }
  const std::string key = KeyOf(event);
  std::string keys;
  for (int i = 0; i < std::max<int>(event.repeatCount, 1); ++i) keys += key;
  return keys;
}

}  // namespace braq
