// The PC's scan codes of the keys without a character: PollKey gives such a key as 0 and its code.
#pragma once

#include <string>

namespace braq {

// clang-format off
enum class ScanCode : unsigned char {
  None = 0,  // no key of its own; Ctrl-Break leaves 0 and this
  ShiftTab = 15,
  F1 = 59, F2, F3, F4, F5, F6, F7, F8, F9, F10,
  Home = 71, Up = 72, PageUp = 73, Left = 75, Centre = 76, Right = 77,
  End = 79, Down = 80, PageDown = 81, Insert = 82, Delete = 83,
  ShiftF1 = 84, ShiftF2, ShiftF3, ShiftF4, ShiftF5, ShiftF6, ShiftF7, ShiftF8, ShiftF9, ShiftF10,
  CtrlF1 = 94, CtrlF2, CtrlF3, CtrlF4, CtrlF5, CtrlF6, CtrlF7, CtrlF8, CtrlF9, CtrlF10,
  AltF1 = 104, AltF2, AltF3, AltF4, AltF5, AltF6, AltF7, AltF8, AltF9, AltF10,
  CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPageDown = 118, CtrlHome = 119,
  AltOne = 120,  // to 129 for Alt-0, then Alt-- and Alt-=
  AltEquals = 131, CtrlPageUp = 132,
  F11 = 133, F12, ShiftF11, ShiftF12, CtrlF11, CtrlF12, AltF11, AltF12,
  CtrlUp = 141, CtrlCentre = 143, CtrlDown = 145, CtrlInsert = 146, CtrlDelete = 147,
  CtrlTab = 148, AltHome = 151, AltUp = 152, AltPageUp = 153, AltDown = 154, AltLeft = 155,
  AltRight = 157, AltEnd = 159, AltPageDown = 161, AltInsert = 162, AltDelete = 163,
  AltTab = 165,
};
// clang-format on

// The key as PollKey gives it: 0, then the scan code.
inline std::string ExtendedKey(ScanCode code) { return std::string{'\0', static_cast<char>(code)}; }

}  // namespace braq
