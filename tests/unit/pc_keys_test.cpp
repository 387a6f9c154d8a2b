/*
 * Checks how console key events become the bytes a PC program reads, and how characters map back
 * to code page 437. PcKeysOf is driven by a table: a typed character gives one code page byte, a
 * key without a character gives the string from ExtendedKey, and an event that types nothing gives
 * an empty string. The second test decodes the UTF-8 glyphs of GlyphOf and expects Cp437ByteOf to
 * return the byte each came from.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/console/pc_keys.h"
#include "host/console/scan_codes.h"
#include "host/console/screen.h"
#include "host/files/cp437.h"

namespace braq {
namespace {

using enum ScanCode;

using namespace shift_state;

struct KeyCase {
  const char* what;
  ConsoleKeyEvent event;
  // The whole expected output. A repeat count multiplies it, so a count of 2 on Up gives two
  // complete extended codes.
  std::string keys;
};

// Events as the console gives them: key down, repeat, virtual key, scan code, character, shifts.
TEST(PcKeysOf, TurnsConsoleKeyEventsIntoPcCodes) {
  // Several rows differ in one detail that decides the result. Ctrl-C and Ctrl-Break both carry
  // character 3 and are told apart by their key codes. Alt-X carries 'x' yet gives the extended
  // code of scan code 45, while right Alt with left Ctrl is AltGr and keeps its character. A
  // release gives nothing, except that of Alt when it carries a character composed on the keypad.
  const KeyCase cases[] = {
      {"a", {true, 1, 0x41, 30, u'a', 0}, "a"},
      {"A", {true, 1, 0x41, 30, u'A', kShift}, "A"},
      {"Escape", {true, 1, 0x1B, 1, 27, 0}, "\x1b"},
      {"Enter", {true, 1, 0x0D, 28, 13, 0}, "\r"},
      {"Backspace", {true, 1, 0x08, 14, 8, 0}, "\b"},
      {"Ctrl-C is a key", {true, 1, 0x43, 46, 3, kLeftCtrl}, "\x03"},
      {"Ctrl-Break", {true, 1, 0x03, 70, 3, kRightCtrl}, ExtendedKey(None)},
      {"Tab", {true, 1, 0x09, 15, 9, 0}, "\t"},
      {"Shift-Tab", {true, 1, 0x09, 15, 9, kShift}, ExtendedKey(ShiftTab)},
      {"F1", {true, 1, 0x70, 59, 0, 0}, ExtendedKey(F1)},
      {"F10", {true, 1, 0x79, 68, 0, 0}, ExtendedKey(F10)},
      {"F11", {true, 1, 0x7A, 87, 0, 0}, ExtendedKey(F11)},
      {"F12", {true, 1, 0x7B, 88, 0, 0}, ExtendedKey(F12)},
      {"Shift-F1", {true, 1, 0x70, 59, 0, kShift}, ExtendedKey(ShiftF1)},
      {"Ctrl-F1", {true, 1, 0x70, 59, 0, kLeftCtrl}, ExtendedKey(CtrlF1)},
      {"Alt-F1", {true, 1, 0x70, 59, 0, kLeftAlt}, ExtendedKey(AltF1)},
      {"Alt-F12", {true, 1, 0x7B, 88, 0, kRightAlt}, ExtendedKey(AltF12)},
      {"Up", {true, 1, 0x26, 72, 0, 0x100}, ExtendedKey(Up)},
      {"Down", {true, 1, 0x28, 80, 0, 0x100}, ExtendedKey(Down)},
      {"Left", {true, 1, 0x25, 75, 0, 0x100}, ExtendedKey(Left)},
      {"Right", {true, 1, 0x27, 77, 0, 0x100}, ExtendedKey(Right)},
      {"Home", {true, 1, 0x24, 71, 0, 0x100}, ExtendedKey(Home)},
      {"End", {true, 1, 0x23, 79, 0, 0x100}, ExtendedKey(End)},
      {"Page Up", {true, 1, 0x21, 73, 0, 0x100}, ExtendedKey(PageUp)},
      {"Page Down", {true, 1, 0x22, 81, 0, 0x100}, ExtendedKey(PageDown)},
      {"Insert", {true, 1, 0x2D, 82, 0, 0x100}, ExtendedKey(Insert)},
      {"Delete", {true, 1, 0x2E, 83, 0, 0x100}, ExtendedKey(Delete)},
      {"keypad Home without Num Lock", {true, 1, 0x24, 71, 0, 0}, ExtendedKey(Home)},
      {"Ctrl-Left", {true, 1, 0x25, 75, 0, kLeftCtrl}, ExtendedKey(CtrlLeft)},
      {"Ctrl-Page Up", {true, 1, 0x21, 73, 0, kRightCtrl}, ExtendedKey(CtrlPageUp)},
      {"Alt-X: the X key's own code",
       {true, 1, 0x58, 45, u'x', kLeftAlt},
       ExtendedKey(static_cast<ScanCode>(45))},
      {"Alt-1", {true, 1, 0x31, 2, u'1', kLeftAlt}, ExtendedKey(AltOne)},
      {"Alt-=", {true, 1, 0xBB, 13, u'=', kLeftAlt}, ExtendedKey(AltEquals)},
      {"AltGr types its character", {true, 1, 0x51, 16, u'@', kRightAlt | kLeftCtrl}, "@"},
      {"a character of code page 437", {true, 1, 0xDE, 40, u'\u00e9', 0}, "\x82"},
      {"a character code page 437 lacks", {true, 1, 0x45, 18, u'\u20ac', 0}, ""},
      {"held down", {true, 3, 0x41, 30, u'a', 0}, "aaa"},
      {"held down, no key", {true, 2, 0x26, 72, 0, 0x100}, ExtendedKey(Up) + ExtendedKey(Up)},
      {"a release", {false, 1, 0x41, 30, u'a', 0}, ""},
      {"Shift alone", {true, 1, 0x10, 42, 0, kShift}, ""},
      {"Alt and keypad digits", {false, 1, 0x12, 56, u'\u00e9', 0}, "\x82"},
      {"Alt released", {false, 1, 0x12, 56, 0, 0}, ""},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(PcKeysOf(c.event), c.keys) << c.what;
}

TEST(Cp437ByteOf, IsTheInverseOfTheGlyphs) {
  // The lower half is sampled by hand below, because control characters such as 3 map to
  // themselves and not through their glyphs.
  for (int byte = 128; byte < 256; ++byte) {
    const std::string utf8 = GlyphOf(static_cast<unsigned char>(byte), GlyphEncoding::Utf8);
    // Two or three UTF-8 bytes: the glyphs of code page 437 lie below U+10000.
    char16_t character = 0;
    if (utf8.size() == 2) {
      // The masks also drop the sign bits of a negative char. For byte 0x82 the glyph is C3 A9: 3
      // shifted by 6 is 0xC0, and with 0x29 that makes U+00E9.
      character = static_cast<char16_t>(((utf8[0] & 0x1F) << 6) | (utf8[1] & 0x3F));
    } else {
      // Byte 0xB0 has the glyph E2 96 91, which gives 0x2000 + 0x580 + 0x11 = U+2591.
      character = static_cast<char16_t>(((utf8[0] & 0x0F) << 12) | ((utf8[1] & 0x3F) << 6) |
                                        (utf8[2] & 0x3F));
    }
    EXPECT_EQ(Cp437ByteOf(character), byte);
  }
  EXPECT_EQ(Cp437ByteOf(u'A'), 'A');
  EXPECT_EQ(Cp437ByteOf(3), 3);
  EXPECT_EQ(Cp437ByteOf(u'\u2302'), 127);
  // -1 lies outside 0 to 255, so a missing character cannot be taken for a byte.
  EXPECT_EQ(Cp437ByteOf(u'\u20ac'), -1);
}

}  // namespace
}  // namespace braq
