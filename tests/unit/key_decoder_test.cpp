/*
 * Checks how bytes from a terminal become PC keys, and how a cursor position report is picked out
 * of the same stream. DecodeKey takes one key from the front of the buffer and says how many bytes
 * it used, so a caller drops those bytes and calls again for the next key. FindCursorReport
 * searches the whole buffer and gives back all the other bytes, so typed keys are not lost.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/console/key_decoder.h"
#include "host/console/scan_codes.h"

namespace braq {
namespace {

using enum ScanCode;

struct KeyCase {
  std::string input;
  // Settles a lone ESC. While more bytes may follow, the decoder waits; once none will, ESC counts
  // as a key itself.
  bool moreMayFollow;
  std::string key;
  // With an empty key, 0 means the sequence is unfinished and the bytes must stay in the buffer.
  // Any other count means a sequence without a key, whose bytes are to be dropped.
  std::size_t consumed;
};

TEST(DecodeKey, DecodesTerminalSequencesIntoPcKeys) {
  // A cut-off sequence gives up only its first byte: for ESC [ with nothing to follow, ESC is
  // returned with 1 consumed, and the bracket is decoded as a key on the next call. An unknown but
  // complete sequence is consumed whole, so its tail does not show up as typed text.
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
      {"\x1b[A", true, ExtendedKey(Up), 3},
      {"\x1b[B", true, ExtendedKey(Down), 3},
      {"\x1b[C", true, ExtendedKey(Right), 3},
      {"\x1b[D", true, ExtendedKey(Left), 3},
      {"\x1b[H", true, ExtendedKey(Home), 3},
      {"\x1b[F", true, ExtendedKey(End), 3},
      {"\x1bOA", true, ExtendedKey(Up), 3},
      {"\x1bOH", true, ExtendedKey(Home), 3},
      {"\x1bOF", true, ExtendedKey(End), 3},
      {"\x1bOP", true, ExtendedKey(F1), 3},
      {"\x1bOS", true, ExtendedKey(F4), 3},
      {"\x1bO5A", true, ExtendedKey(Up), 4},
      {"\x1b[1;5A", true, ExtendedKey(Up), 6},  // modifiers keep the key
      {"\x1b[1;2D", true, ExtendedKey(Left), 6},
      {"\x1b[1;5P", true, ExtendedKey(F1), 6},
      {"\x1b[1~", true, ExtendedKey(Home), 4},
      {"\x1b[2~", true, ExtendedKey(Insert), 4},
      {"\x1b[3~", true, ExtendedKey(Delete), 4},
      {"\x1b[3;5~", true, ExtendedKey(Delete), 6},
      {"\x1b[4~", true, ExtendedKey(End), 4},
      {"\x1b[5~", true, ExtendedKey(PageUp), 4},
      {"\x1b[6~", true, ExtendedKey(PageDown), 4},
      {"\x1b[7~", true, ExtendedKey(Home), 4},
      {"\x1b[8~", true, ExtendedKey(End), 4},
      {"\x1b[11~", true, ExtendedKey(F1), 5},
      {"\x1b[15~", true, ExtendedKey(F5), 5},
      {"\x1b[17~", true, ExtendedKey(F6), 5},
      {"\x1b[21~", true, ExtendedKey(F10), 5},
      {"\x1b[23~", true, ExtendedKey(F11), 5},
      {"\x1b[24~", true, ExtendedKey(F12), 5},
      {"\x1b[[A", true, ExtendedKey(F1), 4},  // Linux console F1
      {"\x1b[[E", true, ExtendedKey(F5), 4},
      {"\x1b[Z", true, ExtendedKey(ShiftTab), 3},  // Shift-Tab
      {"\x1b[99~", true, "", 5},                   // unknown: swallowed
      {"\x1b[?1;2c", true, "", 7},
      {"\x1b[200~", true, "", 6},
      {"\x1b[12;40R", true, "", 8},  // a late cursor report is no key
      {"\x1bOM", true, "", 3},
      {"\x1b[", true, "", 0},  // unfinished: wait for more
      {"\x1b[1;5", true, "", 0},
      {"\x1bO", true, "", 0},
      {"\x1b[", false, "\x1b", 1},  // nothing more came: ESC, then '[' as typed
      {"\x1b[1;", false, "\x1b", 1},
      {"\x1b[A\x1b[B", true, ExtendedKey(Up), 3},
  };
  for (const KeyCase& c : cases) {
    const DecodedKey decoded = DecodeKey(c.input, c.moreMayFollow);
    // The input is printed escaped, since raw ESC bytes in a failure message would act on the
    // terminal.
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

  // The Up key before the report begins with the same two bytes, ESC and a bracket, and must not
  // be taken for it. What stood before and after the report is joined in its old order.
  const CursorReport around = FindCursorReport("a\x1b[A\x1b[25;1Rb");
  EXPECT_TRUE(around.found);
  EXPECT_EQ(around.row, 25);
  EXPECT_EQ(around.column, 1);
  EXPECT_EQ(around.otherBytes, "a\x1b[Ab");

  // These are an unfinished report, one without a column, one without a row, and plain text. All
  // bytes come back unchanged, so a caller can add what arrives later and search again.
  for (const char* partial : {"\x1b[12;40", "\x1b[12R", "\x1b[;4R", "x"}) {
    const CursorReport none = FindCursorReport(partial);
    EXPECT_FALSE(none.found) << testing::PrintToString(std::string(partial));
    EXPECT_EQ(none.otherBytes, partial);
  }
}

}  // namespace
}  // namespace braq
