// The screen model behind the console: a window above the last row, a cursor
// with a pending column past the right edge, PC colours. Each operation also
// appends the bytes that draw it on a terminal to `out`, so the model and the
// terminal never disagree.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace braq {

enum class Drawing {
  None,      // a screen that is not shown
  Plain,     // TERM=dumb: text and line ends only, no escape sequence
  NoColour,  // NO_COLOR: cursor and region sequences, no colour
  Full,      // ANSI/VT with SGR colours
};

enum class GlyphEncoding { Utf8, Ascii };

struct ScreenCell {
  unsigned char character = ' ';
  std::uint8_t foreground = 7;
  std::uint8_t background = 0;
};

struct Screen {
  int width = 80;
  int height = 25;
  int row = 1;         // 1-based
  int column = 1;      // 1-based; width + 1 while pending
  int foreground = 7;  // 0-31, 16-31 blink
  int background = 0;  // 0-15
  Drawing drawing = Drawing::None;
  GlyphEncoding encoding = GlyphEncoding::Utf8;
  std::vector<ScreenCell> cells;  // width * height, row-major
};

Screen MakeScreen(int width, int height, Drawing drawing, GlyphEncoding encoding);

// Whether the screen is drawn with escape sequences (cursor, region), colours or not.
bool ScreenUsesEscapes(const Screen& screen);

// The cell at a 1-based row and column.
const ScreenCell& CellAt(const Screen& screen, int row, int column);

// Each appends to `out` what draws its effect. A colour beyond 0-31 (background 0-15) or a place
// off the screen ends the run with IllegalFunctionCall.
void ScreenClear(Screen& screen, std::string& out);
void ScreenSetColourOrStop(Screen& screen, int foreground, int background, std::string& out);
void ScreenWrite(Screen& screen, const std::string& text, bool lineEndAfter, std::string& out);
void ScreenLineEnd(Screen& screen, std::string& out);
// A coordinate left out keeps the value CursorRow/CursorColumn give.
void ScreenMoveCursorOrStop(Screen& screen, std::optional<int> row, std::optional<int> column,
                            std::string& out);

// The row and column the next character goes to, as CursorRow and CursorColumn give them.
int ScreenCursorRow(const Screen& screen);
int ScreenCursorColumn(const Screen& screen);

// What takes the terminal into the program's screen (scroll region, no
// autowrap, colours) and what puts it back as it was.
std::string ScreenEnterSequence(const Screen& screen);
std::string ScreenLeaveSequence(const Screen& screen);
// The leave sequence for a child program, whose output starts where the program's next
// character would go: a pending wrap is made first.
std::string ScreenHandOverSequence(Screen& screen);
// The leave sequence without the cursor's placement, for a signal handler
// that places the cursor itself.
std::string ScreenResetSequence(const Screen& screen);

// A whole line put above the cursor's row: that row, cells and colours, and the cursor with it
// move down one row (the window scrolls when it is the bottom row), and `text` takes its place
// in `foreground` on the current background; the colours in force stay. A pending wrap is
// made first, so a full row stays where it is.
void ScreenInsertLineAbove(Screen& screen, const std::string& text, int foreground,
                           std::string& out);

// The cursor taken from where a child program left the terminal's cursor,
// with the rule for the last row (a line end scrolls the window).
void ScreenAdoptCursor(Screen& screen, int row, int column, std::string& out);

// The glyph of a code page 437 byte in the given encoding.
std::string GlyphOf(unsigned char byte, GlyphEncoding encoding);

// Standard output when redirected: plain bytes, every line end CR LF, a column
// of its own for the fit rule.
struct TextStream {
  int column = 1;
};
void StreamWrite(TextStream& stream, const std::string& text, bool lineEndAfter, std::string& out);

}  // namespace braq
