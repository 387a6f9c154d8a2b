#include <gtest/gtest.h>

#include <string>

#include "host/console/key_decoder.h"

namespace braq {
namespace {

std::string Ext(int scanCode) { return std::string{'\0', static_cast<char>(scanCode)}; }

struct KeyCase {
  std::string input;
  bool moreMayFollow;
  std::string key;
  std::size_t consumed;
};

TEST(DecodeKey, DecodesTerminalSequencesIntoPcKeys) {
  const KeyCase cases[] = {
      {"a", true, "a", 1},
      {"\x03", true, "\x03", 1},  // Ctrl-C is a key
      {"\r", true, "\r", 1},
      {"\x7f", true, "\b", 1},  // Backspace
      {"ab", true, "a", 1},
      {"\x1b", true, "", 0},       // may be the start of a sequence
      {"\x1b", false, "\x1b", 1},  // the ESC key
      {"\x1bx", true, "\x1b", 1},  // ESC then another key
      {"\x1b\x1b", true, "\x1b", 1},
      {"\x1b[A", true, Ext(72), 3},
      {"\x1b[B", true, Ext(80), 3},
      {"\x1b[C", true, Ext(77), 3},
      {"\x1b[D", true, Ext(75), 3},
      {"\x1b[H", true, Ext(71), 3},
      {"\x1b[F", true, Ext(79), 3},
      {"\x1bOA", true, Ext(72), 3},
      {"\x1bOH", true, Ext(71), 3},
      {"\x1bOF", true, Ext(79), 3},
      {"\x1bOP", true, Ext(59), 3},
      {"\x1bOS", true, Ext(62), 3},
      {"\x1bO5A", true, Ext(72), 4},
      {"\x1b[1;5A", true, Ext(72), 6},  // modifiers keep the key
      {"\x1b[1;2D", true, Ext(75), 6},
      {"\x1b[1;5P", true, Ext(59), 6},
      {"\x1b[1~", true, Ext(71), 4},
      {"\x1b[2~", true, Ext(82), 4},
      {"\x1b[3~", true, Ext(83), 4},
      {"\x1b[3;5~", true, Ext(83), 6},
      {"\x1b[4~", true, Ext(79), 4},
      {"\x1b[5~", true, Ext(73), 4},
      {"\x1b[6~", true, Ext(81), 4},
      {"\x1b[7~", true, Ext(71), 4},
      {"\x1b[8~", true, Ext(79), 4},
      {"\x1b[11~", true, Ext(59), 5},
      {"\x1b[15~", true, Ext(63), 5},
      {"\x1b[17~", true, Ext(64), 5},
      {"\x1b[21~", true, Ext(68), 5},
      {"\x1b[23~", true, Ext(133), 5},
      {"\x1b[24~", true, Ext(134), 5},
      {"\x1b[[A", true, Ext(59), 4},  // Linux console F1
      {"\x1b[[E", true, Ext(63), 4},
      {"\x1b[Z", true, Ext(15), 3},  // Shift-Tab
      {"\x1b[99~", true, "", 5},     // unknown: swallowed
      {"\x1b[?1;2c", true, "", 7},
      {"\x1b[200~", true, "", 6},
      {"\x1b[12;40R", true, "", 8},  // a late cursor report is no key
      {"\x1bOM", true, "", 3},
      {"\x1b[", true, "", 0},  // unfinished: wait for more
      {"\x1b[1;5", true, "", 0},
      {"\x1bO", true, "", 0},
      {"\x1b[", false, "\x1b", 1},  // nothing more came: ESC, then '[' as typed
      {"\x1b[1;", false, "\x1b", 1},
      {"\x1b[A\x1b[B", true, Ext(72), 3},
  };
  for (const KeyCase& c : cases) {
    const DecodedKey decoded = DecodeKey(c.input, c.moreMayFollow);
    EXPECT_EQ(decoded.key, c.key) << testing::PrintToString(c.input);
    EXPECT_EQ(decoded.consumed, c.consumed) << testing::PrintToString(c.input);
  }
}

TEST(FindCursorReport, FindsTheReportAndKeepsTheKeysAroundIt) {
  const CursorReport plain = FindCursorReport("\x1b[12;40R");
  EXPECT_TRUE(plain.found);
  EXPECT_EQ(plain.row, 12);
  EXPECT_EQ(plain.column, 40);
  EXPECT_EQ(plain.otherBytes, "");

  const CursorReport around = FindCursorReport("a\x1b[A\x1b[25;1Rb");
  EXPECT_TRUE(around.found);
  EXPECT_EQ(around.row, 25);
  EXPECT_EQ(around.column, 1);
  EXPECT_EQ(around.otherBytes, "a\x1b[Ab");

  for (const char* partial : {"\x1b[12;40", "\x1b[12R", "\x1b[;4R", "x"}) {
    const CursorReport none = FindCursorReport(partial);
    EXPECT_FALSE(none.found) << testing::PrintToString(std::string(partial));
    EXPECT_EQ(none.otherBytes, partial);
  }
}

}  // namespace
}  // namespace braq
