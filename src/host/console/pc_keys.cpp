#include "host/console/pc_keys.h"

#include <algorithm>

#include "host/console/scan_codes.h"
#include "host/files/cp437.h"

namespace braq {

namespace {

using enum ScanCode;

// The PC scan codes of a key without a character, plain and with Shift, Ctrl or Alt held;
// None where the key gives its character instead, or nothing.
struct ExtendedKeys {
  std::uint16_t virtualKey;
  ScanCode plain;
  ScanCode shift;
  ScanCode ctrl;
  ScanCode alt;
};

// The virtual key of F1 to F12.
constexpr std::uint16_t FKey(int number) {
  return static_cast<std::uint16_t>(virtual_key::kF1 + number - 1);
}

// clang-format off
constexpr ExtendedKeys kExtendedKeys[] = {
    {FKey(1), F1, ShiftF1, CtrlF1, AltF1}, {FKey(2), F2, ShiftF2, CtrlF2, AltF2},
    {FKey(3), F3, ShiftF3, CtrlF3, AltF3}, {FKey(4), F4, ShiftF4, CtrlF4, AltF4},
    {FKey(5), F5, ShiftF5, CtrlF5, AltF5}, {FKey(6), F6, ShiftF6, CtrlF6, AltF6},
    {FKey(7), F7, ShiftF7, CtrlF7, AltF7}, {FKey(8), F8, ShiftF8, CtrlF8, AltF8},
    {FKey(9), F9, ShiftF9, CtrlF9, AltF9}, {FKey(10), F10, ShiftF10, CtrlF10, AltF10},
    {FKey(11), F11, ShiftF11, CtrlF11, AltF11}, {FKey(12), F12, ShiftF12, CtrlF12, AltF12},
    {virtual_key::kHome, Home, Home, CtrlHome, AltHome},
    {virtual_key::kUp, Up, Up, CtrlUp, AltUp},
    {virtual_key::kPageUp, PageUp, PageUp, CtrlPageUp, AltPageUp},
    {virtual_key::kLeft, Left, Left, CtrlLeft, AltLeft},
    {virtual_key::kClear, Centre, Centre, CtrlCentre, None},
    {virtual_key::kRight, Right, Right, CtrlRight, AltRight},
    {virtual_key::kEnd, End, End, CtrlEnd, AltEnd},
    {virtual_key::kDown, Down, Down, CtrlDown, AltDown},
    {virtual_key::kPageDown, PageDown, PageDown, CtrlPageDown, AltPageDown},
    {virtual_key::kInsert, Insert, Insert, CtrlInsert, AltInsert},
    {virtual_key::kDelete, Delete, Delete, CtrlDelete, AltDelete},
    {virtual_key::kTab, None, ShiftTab, CtrlTab, AltTab},
};
// clang-format on

// The console's scan codes of the keys that type with Alt as letters or digits on the PC.
constexpr std::uint16_t kKeyOne = 2;  // the digit row, 1 to 0, - and =, is 2 to 13
constexpr std::uint16_t kKeyEquals = 13;
constexpr std::uint16_t kLetterRows[][2] = {{16, 25}, {30, 38}, {44, 50}};  // Q-P, A-L, Z-M

constexpr std::uint32_t kAnyAlt = shift_state::kLeftAlt | shift_state::kRightAlt;
constexpr std::uint32_t kAnyCtrl = shift_state::kLeftCtrl | shift_state::kRightCtrl;

std::string Character(char16_t character) {
  const int byte = Cp437ByteOf(character);
  return byte < 0 ? std::string{} : std::string(1, static_cast<char>(byte));
}

// Alt with a letter or a digit row key has no character on the PC: the letter key's own scan
// code, and AltOne onwards for the keys 1 to 0, - and =.
ScanCode AltScanCode(std::uint16_t scanCode) {
  if (scanCode >= kKeyOne && scanCode <= kKeyEquals)
    return static_cast<ScanCode>(static_cast<int>(AltOne) + scanCode - kKeyOne);
  for (const auto& [first, last] : kLetterRows) {
    if (scanCode >= first && scanCode <= last) return static_cast<ScanCode>(scanCode);
  }
  return None;
}

std::string KeyOf(const ConsoleKeyEvent& event) {
  // Ctrl-Break leaves a key of code 0 and scan code 0.
  if (event.virtualKey == virtual_key::kCancel) return ExtendedKey(None);
  // Ctrl with Alt is AltGr, which types characters.
  const bool alt = (event.shiftState & kAnyAlt) != 0 && (event.shiftState & kAnyCtrl) == 0;
  const bool ctrl = !alt && (event.shiftState & kAnyCtrl) != 0;
  const bool shift = (event.shiftState & shift_state::kShift) != 0;
  for (const ExtendedKeys& key : kExtendedKeys) {
    if (key.virtualKey != event.virtualKey) continue;
    const ScanCode code = alt ? key.alt : ctrl ? key.ctrl : shift ? key.shift : key.plain;
    if (code != None) return ExtendedKey(code);
    break;
  }
  if (event.character == 0) return {};
  if (alt) {
    const ScanCode code = AltScanCode(event.scanCode);
    if (code != None) return ExtendedKey(code);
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
