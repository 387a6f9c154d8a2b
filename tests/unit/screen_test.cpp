/*
 * Checks the screen model: a Screen holds cells, cursor and colours, and its operations also
 * append the bytes that make a terminal follow. Tests build a fresh 80 by 25 screen, run
 * operations on it and compare the model, the bytes or both. Rows 1 to 24 are a window that
 * scrolls and clears by itself, while row 25 stays as it is. A character in column 80 leaves the
 * cursor pending at column 81 until the next output decides where it goes. StreamWrite, tested
 * last, has no cells and tracks just a column.
 */
#include <gtest/gtest.h>

#include <string>

#include "host/console/screen.h"
#include "host/session/run_end.h"
#include "stop_of.h"

namespace braq {
namespace {

Screen Shown() { return MakeScreen(80, 25, Drawing::Full, GlyphEncoding::Utf8); }

// Trailing blanks are cut, so written spaces and untouched cells look alike. For a blank row
// find_last_not_of gives npos, and adding 1 wraps it to 0, which yields an empty string.
std::string RowText(const Screen& screen, int row) {
  std::string text;
  for (int column = 1; column <= screen.width; ++column)
    text += static_cast<char>(CellAt(screen, row, column).character);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// Throws the terminal bytes away, for tests that look at the model or need a starting state.
void Write(Screen& screen, const std::string& text, bool lineEnd = false) {
  std::string out;
  ScreenWrite(screen, text, lineEnd, out);
}

void Move(Screen& screen, int row, int column) {
  std::string out;
  ScreenMoveCursorOrStop(screen, row, column, out);
}

// A screen whose last row holds "status", as a line the window must never touch.
Screen WithStatusRow() {
  // The cursor is left on row 25, so a test has to move it into the window before writing there.
  Screen screen = Shown();
  Move(screen, 25, 1);
  Write(screen, "status");
  return screen;
}

// Runs the operation on a fresh screen, so no case sees the state of another. The result is
// nullopt when the operation returns without a stop.
std::optional<RunError> StopOfOperation(void (*operation)(Screen&)) {
  Screen screen = Shown();
  return StopOf([&] { operation(screen); });
}

// The text is written on row 5, so an expected row of 6 means it was moved down whole before its
// first character.
struct FitCase {
  int startColumn;
  std::size_t length;
  int expectedRow;  // where the text begins
  int expectedColumn;
};

TEST(ScreenWrite, FitRuleBreaksOnlyATextThatDoesNotFitTheRowLeft) {
  // The room left is 80 - (startColumn - 1). At column 80 that is 1, so one character stays on row
  // 5 and two go to row 6. A text longer than a row gains nothing from a break at column 1, so it
  // starts there and wraps.
  const FitCase cases[] = {
      {13, 70, 6, 1},   // 12 columns used, 68 left: 70 does not fit
      {13, 68, 5, 13},  // exactly fits
      {1, 70, 5, 1},    // at column 1 the text always starts where it is
      {1, 100, 5, 1},   // and wraps instead
      {80, 1, 5, 80},  {80, 2, 6, 1},
  };
  for (const FitCase& c : cases) {
    Screen screen = Shown();
    Move(screen, 5, c.startColumn);
    Write(screen, std::string(c.length, 'x'));
    EXPECT_EQ(CellAt(screen, c.expectedRow, c.expectedColumn).character, 'x')
        << c.startColumn << " + " << c.length;
    // A blank to the left shows that the text begins here and not earlier. Column 1 has no cell to
    // its left to look at.
    if (c.expectedColumn > 1) {
      EXPECT_EQ(CellAt(screen, c.expectedRow, c.expectedColumn - 1).character, ' ');
    }
  }
}

TEST(ScreenWrite, LastColumnLeavesTheCursorPendingAndALineEndAdvancesOneRow) {
  Screen screen = Shown();
  Move(screen, 3, 1);
  Write(screen, std::string(80, 'a'));
  EXPECT_EQ(screen.row, 3);
  // The model keeps row 3 with column 81, while the cursor functions report where the next
  // character will go, row 4 column 1.
  EXPECT_EQ(screen.column, 81);
  EXPECT_EQ(ScreenCursorRow(screen), 4);
  EXPECT_EQ(ScreenCursorColumn(screen), 1);
  // The pending wrap and this line end count as one step: the cursor goes to row 4, not row 5, so
  // a full line is not followed by an empty one.
  Write(screen, "", true);
  EXPECT_EQ(screen.row, 4);
  EXPECT_EQ(screen.column, 1);
  Write(screen, "next", true);
  EXPECT_EQ(RowText(screen, 4), "next");
}

TEST(ScreenWrite, TextPastTheRightEdgeWrapsToTheNextRow) {
  Screen screen = Shown();
  Write(screen, std::string(80, 'a') + "bc");
  EXPECT_EQ(RowText(screen, 1), std::string(80, 'a'));
  EXPECT_EQ(RowText(screen, 2), "bc");
  EXPECT_EQ(screen.column, 3);
}

TEST(ScreenWrite, ALineEndOnTheWindowBottomScrollsTheWindowButNotTheLastRow) {
  Screen screen = WithStatusRow();
  std::string out;
  ScreenSetColourOrStop(screen, 14, 1, out);
  // These texts are far shorter than a row and have no line end, so nothing scrolls yet and the
  // cursor ends on row 24.
  for (int row = 1; row <= 24; ++row) {
    Move(screen, row, 1);
    Write(screen, "row " + std::to_string(row));
  }
  // Drops the colour sequence, so that out holds just what the line end sends.
  out.clear();
  ScreenLineEnd(screen, out);
  EXPECT_EQ(RowText(screen, 1), "row 2");
  EXPECT_EQ(RowText(screen, 23), "row 24");
  EXPECT_EQ(RowText(screen, 24), "");
  EXPECT_EQ(CellAt(screen, 24, 1).background, 1);  // the new row takes the colours in force
  EXPECT_EQ(RowText(screen, 25), "status");
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(out, "\r\n");  // inside the scroll region a line feed scrolls it
}

TEST(ScreenWrite, WrapOnTheWindowBottomScrolls) {
  Screen screen = Shown();
  Move(screen, 24, 1);
  // The first 80 characters fill row 24. The 81st forces the wrap, which scrolls the full row up
  // to 23 and lands in column 1 of row 24.
  Write(screen, std::string(81, 'w'));
  EXPECT_EQ(RowText(screen, 23), std::string(80, 'w'));
  EXPECT_EQ(RowText(screen, 24), "w");
  EXPECT_EQ(ScreenCursorRow(screen), 24);
}

TEST(ScreenWrite, PendingOnTheWindowBottomReportsTheBottomRow) {
  Screen screen = Shown();
  Move(screen, 24, 1);
  Write(screen, std::string(80, 'p'));
  // Elsewhere a pending cursor reports the row below, but below row 24 lies the row outside the
  // window. The report is already row 24, column 1, although the scroll has not happened yet.
  EXPECT_EQ(ScreenCursorRow(screen), 24);
  EXPECT_EQ(ScreenCursorColumn(screen), 1);
}

TEST(ScreenWrite, ControlCharactersActAsControls) {
  struct ControlCase {
    std::string text;
    int row;
    int column;
  };
  // Cases start at row 3, column 1. After "ab" the column is 3, the tab moves it to 9 and "c" to
  // 10. After seven characters a tab goes from 8 to 9, and after eight it goes from 9 to 17, so a
  // tab on a stop moves on to the next one.
  const ControlCase cases[] = {
      {"ab\tc", 3, 10},  // tab to the column after the next multiple of 8
      {"1234567\t", 3, 9}, {"12345678\t", 3, 17}, {"ab\rc", 4, 2},
      {"ab\nc", 4, 2},     {"ab\r\nc", 5, 2},  // each of CR and LF ends a line
      {"ab\x0b", 1, 1},                        // home
      {"ab\x1c", 3, 4},                        // right
      {"ab\x1d", 3, 2},                        // left
      {"ab\x1e", 2, 3},                        // up
      {"ab\x1f", 4, 3},                        // down
      {"\x1d\x1d", 3, 1},                      // stops at the left edge
      {"ab\a", 3, 3},                          // the bell moves nothing
  };
  for (const ControlCase& c : cases) {
    Screen screen = Shown();
    Move(screen, 3, 1);
    Write(screen, c.text);
    EXPECT_EQ(screen.row, c.row) << testing::PrintToString(c.text);
    EXPECT_EQ(screen.column, c.column) << testing::PrintToString(c.text);
  }
}

TEST(ScreenWrite, FormFeedClearsTheWindowOnly) {
  Screen screen = WithStatusRow();
  Move(screen, 10, 1);
  // The form feed also homes the cursor, which is why "new" appears on row 1 and not on row 10.
  Write(screen, "gone\x0cnew");
  EXPECT_EQ(RowText(screen, 10), "");
  EXPECT_EQ(RowText(screen, 1), "new");
  EXPECT_EQ(RowText(screen, 25), "status");
}

TEST(ScreenWrite, ControlBytesAndEscapeAreDrawnAsGlyphsNeverRaw) {
  Screen screen = Shown();
  std::string out;
  // The length is given because the text ends in a zero byte, which would otherwise end the string
  // early. Sent raw, the first four bytes would tell the terminal to erase its whole display; here
  // the escape byte becomes an arrow glyph and the rest plain text.
  ScreenWrite(screen, std::string("\x1b[2J\x01\x7f\x00", 7), false, out);
  EXPECT_EQ(out, "\xe2\x86\x90[2J\xe2\x98\xba\xe2\x8c\x82 ");
  EXPECT_EQ(CellAt(screen, 1, 1).character, 27);  // the model keeps the byte
}

TEST(GlyphOf, ShowsCodePage437InUtf8AndAsciiElse) {
  struct GlyphCase {
    unsigned char byte;
    const char* utf8;
    const char* ascii;
  };
  // ASCII output puts '?' for bytes without an ASCII glyph, 255 included, although its UTF-8 glyph
  // looks blank. Byte 0 is a space in both encodings.
  const GlyphCase cases[] = {
      {'A', "A", "A"},       {1, "\u263a", "?"},    {27, "\u2190", "?"},   {127, "\u2302", "?"},
      {0x80, "\u00c7", "?"}, {0xb0, "\u2591", "?"}, {0xc9, "\u2554", "?"}, {0xe1, "\u00df", "?"},
      {0xfe, "\u25a0", "?"}, {0xff, "\u00a0", "?"}, {0, " ", " "},
  };
  for (const GlyphCase& c : cases) {
    EXPECT_EQ(GlyphOf(c.byte, GlyphEncoding::Utf8), c.utf8) << int{c.byte};
    EXPECT_EQ(GlyphOf(c.byte, GlyphEncoding::Ascii), c.ascii) << int{c.byte};
  }
}

TEST(ScreenSetColourOrStop, MapsPcColoursToSgrAndBlinkAbove15) {
  struct ColourCase {
    int foreground;
    int background;
    const char* sequence;
  };
  // PC colours count blue as 1 and red as 4, SGR the other way round, so these two bits swap: 1
  // becomes 34 and background 4 becomes 41. Adding 8 selects the bright codes from 90 and 100.
  // Foreground 27 is 16 + 11, giving blink (5) and bright cyan (96). The leading 0 resets earlier
  // attributes, so a blink does not carry over to the next colour.
  const ColourCase cases[] = {
      {7, 0, "\x1b[0;37;40m"},  {11, 0, "\x1b[0;96;40m"},   {14, 0, "\x1b[0;93;40m"},
      {15, 0, "\x1b[0;97;40m"}, {1, 4, "\x1b[0;34;41m"},    {6, 3, "\x1b[0;33;46m"},
      {8, 9, "\x1b[0;90;104m"}, {27, 0, "\x1b[0;96;40;5m"},
  };
  for (const ColourCase& c : cases) {
    Screen screen = Shown();
    std::string out;
    ScreenSetColourOrStop(screen, c.foreground, c.background, out);
    EXPECT_EQ(out, c.sequence) << c.foreground << " on " << c.background;
  }
  Screen plain = MakeScreen(80, 25, Drawing::NoColour, GlyphEncoding::Utf8);
  std::string out;
  ScreenSetColourOrStop(plain, 11, 0, out);
  EXPECT_EQ(out, "");
  // The model records the colour even when nothing is sent for it.
  EXPECT_EQ(plain.foreground, 11);
}

TEST(ScreenOperations, ValuesOffTheScreenOrPaletteStopWithIllegalFunctionCall) {
  // Values just outside the ranges: foreground 0 to 31, background 0 to 15, row 1 to 25, column 1
  // to 80. The lambdas capture nothing, which lets them convert to plain function pointers.
  void (*const operations[])(Screen&) = {
      [](Screen& s) {
        std::string o;
        ScreenSetColourOrStop(s, 32, 0, o);
      },
      [](Screen& s) {
        std::string o;
        ScreenSetColourOrStop(s, 7, 16, o);
      },
      [](Screen& s) {
        std::string o;
        ScreenSetColourOrStop(s, -1, 0, o);
      },
      [](Screen& s) {
        std::string o;
        ScreenMoveCursorOrStop(s, 0, 1, o);
      },
      [](Screen& s) {
        std::string o;
        ScreenMoveCursorOrStop(s, 26, 1, o);
      },
      [](Screen& s) {
        std::string o;
        ScreenMoveCursorOrStop(s, 1, 81, o);
      },
      [](Screen& s) {
        std::string o;
        // A left-out row does not excuse the column from its check.
        ScreenMoveCursorOrStop(s, std::nullopt, 0, o);
      },
  };
  for (auto operation : operations)
    EXPECT_EQ(StopOfOperation(operation), RunError::IllegalFunctionCall);
  // The highest accepted values must pass, which fixes the upper limits from the other side.
  EXPECT_EQ(StopOfOperation([](Screen& s) {
              std::string o;
              ScreenSetColourOrStop(s, 31, 15, o);
            }),
            std::nullopt);
  EXPECT_EQ(StopOfOperation([](Screen& s) {
              std::string o;
              ScreenMoveCursorOrStop(s, 25, 80, o);
            }),
            std::nullopt);
}

TEST(ScreenMoveCursorOrStop, ALeftOutCoordinateKeepsItsValue) {
  Screen screen = Shown();
  Move(screen, 7, 30);
  std::string out;
  ScreenMoveCursorOrStop(screen, std::nullopt, 1, out);
  EXPECT_EQ(screen.row, 7);
  EXPECT_EQ(screen.column, 1);
  ScreenMoveCursorOrStop(screen, 9, std::nullopt, out);
  EXPECT_EQ(screen.row, 9);
  EXPECT_EQ(screen.column, 1);
  // From the pending column the kept row is the one the next character goes to.
  Write(screen, std::string(80, 'x'));
  ScreenMoveCursorOrStop(screen, std::nullopt, 1, out);
  // The 80 characters filled row 9 and left column 81 pending, so the kept row is 10.
  EXPECT_EQ(screen.row, 10);
}

TEST(ScreenClear, ClearsTheWindowInTheColoursInForceAndHomes) {
  Screen screen = WithStatusRow();
  std::string out;
  Move(screen, 5, 5);
  Write(screen, "text");
  ScreenSetColourOrStop(screen, 14, 1, out);
  out.clear();
  ScreenClear(screen, out);
  EXPECT_EQ(RowText(screen, 5), "");
  EXPECT_EQ(CellAt(screen, 5, 5).background, 1);
  EXPECT_EQ(RowText(screen, 25), "status");
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 1);
  // Neither addressing row 25 nor erasing the whole display may appear, since either could wipe
  // the status row on the terminal while the model still shows it.
  EXPECT_EQ(out.find("\x1b[25;"), std::string::npos);
  EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
}

TEST(ScreenAdoptCursor, TheLastRowGivesALineEndThatScrollsTheWindow) {
  Screen screen = Shown();
  Move(screen, 24, 1);
  Write(screen, "bottom");
  std::string out;
  // Row 25 lies outside the window, so its column 17 is dropped. The cursor goes to the window's
  // bottom row, where the line feed scrolls, and "bottom" moves up to row 23.
  ScreenAdoptCursor(screen, 25, 17, out);
  EXPECT_EQ(screen.row, 24);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(RowText(screen, 23), "bottom");
  EXPECT_EQ(out, "\x1b[24;1H\n");
  out.clear();
  ScreenAdoptCursor(screen, 12, 40, out);
  EXPECT_EQ(screen.row, 12);
  EXPECT_EQ(screen.column, 40);
  EXPECT_EQ(out, "\x1b[12;40H");
}

TEST(ScreenInsertLineAbove, TheRowMovesDownWholeWithItsColoursAndTheCursor) {
  // (row of the progress line, rows of the line, where the progress line is drawn again)
  const struct {
    int row;
    std::string line;
    int movedTo;
  } cases[] = {
      {7, "damaged archive", 8},
      {7, std::string(100, 'x'), 9},  // a line of two rows
      {24, "at the window's bottom", 24},
  };
  for (const auto& c : cases) {
    Screen screen = WithStatusRow();
    std::string out;
    Move(screen, c.row, 1);
    ScreenSetColourOrStop(screen, 14, 0, out);
    Write(screen, "Processing: LONGNAME.ZIP" + std::string(12, ' '));
    // Puts the cursor on the first letter of the name, to show that it keeps its column while its
    // row moves.
    Move(screen, c.row, 13);
    ScreenInsertLineAbove(screen, c.line, 7, out);
    EXPECT_EQ(RowText(screen, c.movedTo), "Processing: LONGNAME.ZIP") << c.line;
    EXPECT_EQ(CellAt(screen, c.movedTo, 1).foreground, 14) << c.line;
    EXPECT_EQ(CellAt(screen, c.movedTo - 1, 1).foreground, 7) << c.line;
    // Of a 100-character line the row just above the progress line holds the last 20, from offset
    // 80.
    EXPECT_EQ(RowText(screen, c.movedTo - 1), c.line.size() > 80 ? c.line.substr(80) : c.line);
    EXPECT_EQ(ScreenCursorRow(screen), c.movedTo);
    EXPECT_EQ(ScreenCursorColumn(screen), 13);
    EXPECT_EQ(screen.foreground, 14) << "the colour in force stays";
    EXPECT_EQ(RowText(screen, 25), "status");
  }
}

TEST(ScreenInsertLineAbove, AShorterLineWipesOutTheRowItTakes) {
  Screen screen = Shown();
  std::string out;
  Move(screen, 5, 1);
  Write(screen, "Processing: ABCDEFGH.ZIP");
  // "short" covers 5 of the 24 characters on the row, so the remaining 19 have to be blanked.
  ScreenInsertLineAbove(screen, "short", 7, out);
  EXPECT_EQ(RowText(screen, 5), "short");
  EXPECT_EQ(RowText(screen, 6), "Processing: ABCDEFGH.ZIP");
  EXPECT_EQ(ScreenCursorColumn(screen), 25);
}

TEST(ScreenSequences, EnterSetsTheWindowAndLeavePutsTheTerminalBack) {
  Screen screen = Shown();
  Move(screen, 9, 80);
  Write(screen, "x");  // pending
  const std::string enter = ScreenEnterSequence(screen);
  // Limits scrolling to rows 1 to 24, so a line feed at the bottom leaves row 25 alone. The next
  // check is for automatic wrapping switched off, since the model decides where a text wraps.
  EXPECT_NE(enter.find("\x1b[1;24r"), std::string::npos);
  EXPECT_NE(enter.find("\x1b[?7l"), std::string::npos);
  const std::string leave = ScreenLeaveSequence(screen);
  // Leaving undoes the modes: full scroll region, wrapping on, attributes reset and cursor
  // visible.
  EXPECT_NE(leave.find("\x1b[r"), std::string::npos);
  EXPECT_NE(leave.find("\x1b[?7h"), std::string::npos);
  EXPECT_NE(leave.find("\x1b[0m"), std::string::npos);
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);
  // The cursor is placed after the region is reset, which homes it.
  EXPECT_EQ(leave.substr(leave.size() - 7), "\x1b[9;80H");
}

TEST(ScreenDrawing, PlainAndHiddenScreensSendNoEscapeSequence) {
  for (Drawing drawing : {Drawing::Plain, Drawing::None}) {
    Screen screen = MakeScreen(80, 25, drawing, GlyphEncoding::Utf8);
    std::string out;
    ScreenClear(screen, out);
    ScreenSetColourOrStop(screen, 11, 0, out);
    // The text wraps, holds an escape byte and has a line end, so these paths too must send no raw
    // escape.
    ScreenWrite(screen, std::string(90, 'a') + "\x1b", true, out);
    ScreenMoveCursorOrStop(screen, std::nullopt, 1, out);
    ScreenMoveCursorOrStop(screen, 5, 5, out);
    out += ScreenEnterSequence(screen) + ScreenLeaveSequence(screen);
    EXPECT_EQ(out.find('\x1b'), std::string::npos);
    if (drawing == Drawing::None) {
      EXPECT_EQ(out, "");
    }
  }
  Screen plain = MakeScreen(80, 25, Drawing::Plain, GlyphEncoding::Ascii);
  std::string out;
  ScreenWrite(plain, "ab", false, out);
  ScreenMoveCursorOrStop(plain, std::nullopt, 1, out);
  // Without escape sequences, column 1 of the current row is reached by a carriage return.
  EXPECT_EQ(out, "ab\r");
}

TEST(StreamWrite, PlainBytesWithCrLfLineEndsAndItsOwnColumn) {
  struct StreamCase {
    int column;
    std::string text;
    bool lineEnd;
    std::string bytes;
    int columnAfter;
  };
  // A stream follows the same fit rule but does not wrap. At column 13, 68 characters fit and end
  // at 81, while 69 get a line end first and finish at 70. At column 1, 100 characters run on to
  // 101. A tab is sent as it is, yet the column counts to the next stop: 3 to 9 and 9 to 17. A
  // lone CR or LF is sent as CR LF and resets the column.
  const StreamCase cases[] = {
      {1, "abc", true, "abc\r\n", 1},
      {1, "a\rb\nc", false, "a\r\nb\r\nc", 2},
      {1, "\x1b\xb0", false, "\x1b\xb0", 3},  // no code page translation
      {13, std::string(68, 'x'), false, std::string(68, 'x'), 81},
      {13, std::string(69, 'x'), false, "\r\n" + std::string(69, 'x'), 70},
      {1, std::string(100, 'y'), false, std::string(100, 'y'), 101},  // no wrapping
      {81, "z", false, "\r\nz", 2},
      {3, "\t", false, "\t", 9},
      {9, "\t", false, "\t", 17},
  };
  for (const StreamCase& c : cases) {
    TextStream stream{c.column};
    std::string out;
    StreamWrite(stream, c.text, c.lineEnd, out);
    EXPECT_EQ(out, c.bytes) << c.column << " " << testing::PrintToString(c.text);
    EXPECT_EQ(stream.column, c.columnAfter) << c.column << " " << testing::PrintToString(c.text);
  }
}

}  // namespace
}  // namespace braq
