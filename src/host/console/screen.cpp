/*
 * Keeps a model of the text screen, with cells, cursor and colours, and appends to `out` the bytes
 * that make a terminal show the same. Each operation changes the model first or along with its
 * output, so both stay in step only if the caller sends the bytes in order. Rows and columns count
 * from 1. The window that scrolls ends one row above the screen's last row, and a column of width
 * + 1 means that a line is full but its wrap still waits for the next character.
 */
#include "host/console/screen.h"

#include <algorithm>

#include "host/files/cp437.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// Code page 437 glyphs of the bytes below 32, as the PC shows them.
// clang-format off
constexpr char16_t kLowGlyphs[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
// clang-format on

// The ANSI colour number of each of the eight PC base colours.
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Up to three bytes, enough for any code point below 0x10000 outside the surrogates. 0x263A gives
// E2 98 BA.
void AppendUtf8(std::string& out, char16_t codePoint) {
  if (codePoint < 0x80) {
    out += static_cast<char>(codePoint);
  } else if (codePoint < 0x800) {
    out += static_cast<char>(0xC0 | (codePoint >> 6));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (codePoint >> 12));
    out += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (codePoint & 0x3F));
  }
}

int WindowBottom(const Screen& screen) { return screen.height - 1; }
// The wrap is put off so that a text ending exactly at the right edge does not start, or scroll
// in, a new line by itself.
bool Pending(const Screen& screen) { return screen.column > screen.width; }
bool Shown(const Screen& screen) { return screen.drawing != Drawing::None; }

ScreenCell& Cell(Screen& screen, int row, int column) {
  // Cells lie row after row: at width 80, row 2 column 1 is index 80. The column must not be a
  // pending one, which would land in the next row.
  return screen.cells[static_cast<std::size_t>(row - 1) * screen.width + (column - 1)];
}

void BlankRow(Screen& screen, int row) {
  const ScreenCell blank{' ', static_cast<std::uint8_t>(screen.foreground),
                         static_cast<std::uint8_t>(screen.background)};
  for (int column = 1; column <= screen.width; ++column) Cell(screen, row, column) = blank;
}

// The terminal cannot stand past its right edge: a pending cursor is drawn in the last column.
void DrawCursor(const Screen& screen, std::string& out) {
  if (!ScreenUsesEscapes(screen)) return;
  out += "\x1b[" + std::to_string(screen.row) + ';' +
         std::to_string(std::min(screen.column, screen.width)) + 'H';
}

std::string ColourSequence(const Screen& screen) {
  if (screen.drawing != Drawing::Full) return {};
  const int foreground = screen.foreground % 16;
  // Foreground 20 on background 1 is blinking red on blue: 20 % 16 is 4, ANSI 1, so 31; background
  // 1 is ANSI 4, so 44; 20 >= 16 adds 5. The leading 0 ends a blink left from the colour before.
  const int ansiForeground = kAnsiOfPc[foreground % 8] + (foreground >= 8 ? 90 : 30);
  const int ansiBackground = kAnsiOfPc[screen.background % 8] + (screen.background >= 8 ? 100 : 40);
  std::string sequence =
      "\x1b[0;" + std::to_string(ansiForeground) + ';' + std::to_string(ansiBackground);
  if (screen.foreground >= 16) sequence += ";5";
  return sequence + 'm';
}

void PutCharacter(Screen& screen, unsigned char character, std::string& out) {
  // After the wrap the column is 1, so the cell written next is inside the row.
  if (Pending(screen)) ScreenLineEnd(screen, out);
  Cell(screen, screen.row, screen.column) = {character,
                                             static_cast<std::uint8_t>(screen.foreground),
                                             static_cast<std::uint8_t>(screen.background)};
  if (Shown(screen)) out += GlyphOf(character, screen.encoding);
  ++screen.column;
}

void Tab(Screen& screen, std::string& out) {
  if (Pending(screen)) ScreenLineEnd(screen, out);
  // Stops are at columns 9, 17, 25 and so on: from 9 the target is 17. At width 80, column 75
  // gives 81, which fills the line and leaves the wrap pending.
  const int target = std::min(((screen.column - 1) / 8 + 1) * 8 + 1, screen.width + 1);
  while (screen.column < target) PutCharacter(screen, ' ', out);
}

// Codes 28 to 31 step the cursor right, left, up and down, stopping at the window's edges.
void StepCursor(Screen& screen, unsigned char code, std::string& out) {
  // A pending cursor counts as standing in the last column: at width 80, a step left from 81 goes
  // to 79. Steps up and down leave the column as it was, pending or not.
  const int column = std::min(screen.column, screen.width);
  switch (code) {
    case 28: screen.column = std::min(column + 1, screen.width); break;
    case 29: screen.column = std::max(column - 1, 1); break;
    case 30: screen.row = std::max(screen.row - 1, 1); break;
    default:
      // The inner maximum keeps a cursor on the screen's last row where it is instead of pulling
      // it up into the window.
      screen.row = std::min(screen.row + 1, std::max(screen.row, WindowBottom(screen)));
      break;
  }
  DrawCursor(screen, out);
}

}  // namespace

bool ScreenUsesEscapes(const Screen& screen) {
  return screen.drawing == Drawing::Full || screen.drawing == Drawing::NoColour;
}

Screen MakeScreen(int width, int height, Drawing drawing, GlyphEncoding encoding) {
  Screen screen;
  screen.width = width;
  screen.height = height;
  screen.drawing = drawing;
  screen.encoding = encoding;
  screen.cells.assign(static_cast<std::size_t>(width) * height, ScreenCell{});
  return screen;
}

// The row must be 1 to height and the column 1 to width, as for Cell.
const ScreenCell& CellAt(const Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row - 1) * screen.width + (column - 1)];
}

void ScreenClear(Screen& screen, std::string& out) {
  // Rows are erased one at a time because the screen's last row lies outside the window and keeps
  // its contents.
  for (int row = 1; row <= WindowBottom(screen); ++row) {
    BlankRow(screen, row);
    if (ScreenUsesEscapes(screen)) out += "\x1b[" + std::to_string(row) + ";1H\x1b[2K";
  }
  screen.row = 1;
  screen.column = 1;
  DrawCursor(screen, out);
}

void ScreenSetColourOrStop(Screen& screen, int foreground, int background, std::string& out) {
  // Foregrounds 16 to 31 are the sixteen colours again with blinking; backgrounds have no such
  // second half.
  if (foreground < 0 || foreground > 31 || background < 0 || background > 15)
    RunTimeStop(RunError::IllegalFunctionCall);
  screen.foreground = foreground;
  screen.background = background;
  out += ColourSequence(screen);
}

void ScreenLineEnd(Screen& screen, std::string& out) {
  const int bottom = WindowBottom(screen);
  const int from = screen.row;
  screen.column = 1;
  if (from < bottom) {
    ++screen.row;
  } else {
    // At the window's bottom the rows move up one and row 1 is lost. A cursor on the screen's last
    // row also scrolls the window and comes back to its bottom row.
    for (int row = 1; row < bottom; ++row) {
      std::copy_n(&Cell(screen, row + 1, 1), screen.width, &Cell(screen, row, 1));
    }
    BlankRow(screen, bottom);
    screen.row = bottom;
  }
  if (!Shown(screen)) return;
  // From the last row, below the scroll region, a line feed would not scroll the window.
  if (from > bottom && ScreenUsesEscapes(screen)) {
    out += "\x1b[" + std::to_string(bottom) + ";1H\n";
  } else {
    out += "\r\n";
  }
}

void ScreenWrite(Screen& screen, const std::string& text, bool lineEndAfter, std::string& out) {
  // The fit rule: a text that does not fit in the rest of the line starts on a new one. At width
  // 80 and column 71, 10 bytes still fit and 11 do not. From column 1 a long text just wraps.
  // Control bytes count towards the length too.
  const int columnsLeft = screen.width + 1 - screen.column;
  if (screen.column != 1 && static_cast<int>(text.size()) > columnsLeft) ScreenLineEnd(screen, out);
  for (const char byte : text) {
    const auto code = static_cast<unsigned char>(byte);
    switch (code) {
      case 7:
        if (Shown(screen)) out += '\a';
        break;
      case 9: Tab(screen, out); break;
      case 10:
      // Either byte ends a line, so a CR LF pair ends two.
      case 13: ScreenLineEnd(screen, out); break;
      case 11:
        screen.row = 1;
        screen.column = 1;
        DrawCursor(screen, out);
        break;
      case 12: ScreenClear(screen, out); break;
      case 28:
      case 29:
      case 30:
      case 31: StepCursor(screen, code, out); break;
      default: PutCharacter(screen, code, out);
    }
  }
  if (lineEndAfter) ScreenLineEnd(screen, out);
}

void ScreenMoveCursorOrStop(Screen& screen, std::optional<int> row, std::optional<int> column,
                            std::string& out) {
  // The screen's last row is allowed here, although it is outside the scrolling window.
  if (row && (*row < 1 || *row > screen.height)) RunTimeStop(RunError::IllegalFunctionCall);
  if (column && (*column < 1 || *column > screen.width)) RunTimeStop(RunError::IllegalFunctionCall);
  // A kept coordinate is where the next character would go, so a pending wrap happens first.
  if ((!row || !column) && Pending(screen)) ScreenLineEnd(screen, out);
  const int fromRow = screen.row;
  screen.row = row.value_or(screen.row);
  screen.column = column.value_or(screen.column);
  // Without escapes, a return to the start of the same row is the one move that can be shown;
  // other moves change just the model.
  if (screen.drawing == Drawing::Plain && screen.row == fromRow && screen.column == 1) out += '\r';
  DrawCursor(screen, out);
}

int ScreenCursorRow(const Screen& screen) {
  if (!Pending(screen)) return screen.row;
  // Answers as if the pending wrap had been made, without making it: the next row, or the window's
  // bottom row, where the wrap would scroll.
  return screen.row < WindowBottom(screen) ? screen.row + 1 : WindowBottom(screen);
}

int ScreenCursorColumn(const Screen& screen) { return Pending(screen) ? 1 : screen.column; }

std::string ScreenEnterSequence(const Screen& screen) {
  if (!ScreenUsesEscapes(screen)) return {};
  // Limits scrolling to the window and turns off the terminal's own wrapping, since the model
  // sends its line ends itself. Setting the region moves the terminal's cursor to the top left, so
  // it is drawn again afterwards.
  std::string out =
      "\x1b[1;" + std::to_string(WindowBottom(screen)) + "r\x1b[?7l" + ColourSequence(screen);
  DrawCursor(screen, out);
  return out;
}

std::string ScreenResetSequence(const Screen& screen) {
  if (!ScreenUsesEscapes(screen)) return {};
  // The full-screen region is also given by number, for terminals that read a
  // missing parameter as 0 and keep the old bottom.
  std::string out = "\x1b[1;" + std::to_string(screen.height) + "r\x1b[r\x1b[?7h";
  if (screen.drawing == Drawing::Full) out += "\x1b[0m";
  return out + "\x1b[?25h";
}

std::string ScreenLeaveSequence(const Screen& screen) {
  std::string out = ScreenResetSequence(screen);
  // The reset of the scroll region has moved the terminal's cursor, so it is put back where the
  // model has it.
  DrawCursor(screen, out);
  return out;
}

std::string ScreenHandOverSequence(Screen& screen) {
  std::string out;
  // The terminal cannot hold a pending wrap, so it is made now; otherwise the next output would
  // start on the last column's character.
  if (Pending(screen)) ScreenLineEnd(screen, out);
  return out + ScreenLeaveSequence(screen);
}

void ScreenInsertLineAbove(Screen& screen, const std::string& text, int foreground,
                           std::string& out) {
  if (Pending(screen)) ScreenLineEnd(screen, out);
  // Copied before the new text overwrites the row. The line is written over this row, and the copy
  // is then drawn again on the row below, or on the same row if the window scrolled.
  const std::vector<ScreenCell> row(&Cell(screen, screen.row, 1),
                                    &Cell(screen, screen.row, 1) + screen.width);
  const int column = screen.column;
  const int keptForeground = screen.foreground;
  const int keptBackground = screen.background;
  // The row's cells in use: up to the cursor, or to its last character if that is further.
  int used = column - 1;
  // With the cursor at column 5 and text up to column 12, `used` goes from 4 to 12; with text only
  // up to column 3 it stays 4.
  for (int last = screen.width; last > used; --last) {
    if (row[static_cast<std::size_t>(last - 1)].character != ' ') used = last;
    if (used == last) break;
  }
  ScreenMoveCursorOrStop(screen, screen.row, 1, out);
  ScreenSetColourOrStop(screen, foreground, keptBackground, out);
  ScreenWrite(screen, text, false, out);
  while (!Pending(screen) && screen.column <= used) PutCharacter(screen, ' ', out);
  ScreenLineEnd(screen, out);
  for (int at = 0; at < used; ++at) {
    const ScreenCell& cell = row[static_cast<std::size_t>(at)];
    // Colours are sent only where they change along the row.
    if (cell.foreground != screen.foreground || cell.background != screen.background)
      ScreenSetColourOrStop(screen, cell.foreground, cell.background, out);
    PutCharacter(screen, cell.character, out);
  }
  // The redraw ends after the last used cell, which may be right of the old cursor or leave a wrap
  // pending, so the column is set directly.
  screen.column = column;
  DrawCursor(screen, out);
  ScreenSetColourOrStop(screen, keptForeground, keptBackground, out);
}

void ScreenAdoptCursor(Screen& screen, int row, int column, std::string& out) {
  // Brings a position from outside the model into its limits. One on the screen's last row is then
  // moved into the window by a line end, which scrolls it.
  screen.row = std::clamp(row, 1, screen.height);
  screen.column = std::clamp(column, 1, screen.width);
  if (screen.row > WindowBottom(screen)) {
    ScreenLineEnd(screen, out);
  } else {
    DrawCursor(screen, out);
  }
}

std::string GlyphOf(unsigned char byte, GlyphEncoding encoding) {
  if (encoding == GlyphEncoding::Ascii) {
    // Byte 0 shows as a blank, as in the glyph table; other bytes outside printable ASCII become a
    // question mark, so each byte still takes one column.
    if (byte == 0) return " ";
    return std::string(1, byte >= 32 && byte < 127 ? static_cast<char>(byte) : '?');
  }
  std::string out;
  if (byte < 32) {
    AppendUtf8(out, kLowGlyphs[byte]);
  } else if (byte == 127) {
    AppendUtf8(out, kDeleteGlyph);
  } else if (byte < 128) {
    out += static_cast<char>(byte);
  } else {
    AppendUtf8(out, UnicodeOfCp437(byte));
  }
  return out;
}

void StreamWrite(TextStream& stream, const std::string& text, bool lineEndAfter, std::string& out) {
  constexpr int kWidth = 80;
  // The same fit rule at a fixed width of 80, but a long text is not wrapped: 100 bytes from
  // column 1 stay on one line and leave column 101, so the next write starts a new line.
  if (stream.column != 1 && static_cast<int>(text.size()) > kWidth + 1 - stream.column) {
    out += "\r\n";
    stream.column = 1;
  }
  for (const char byte : text) {
    if (byte == '\r' || byte == '\n') {
      out += "\r\n";
      stream.column = 1;
      continue;
    }
    out += byte;
    // The tab itself is written, not blanks; only the count moves to the next stop, from column 3
    // to 9.
    stream.column = byte == '\t' ? ((stream.column - 1) / 8 + 1) * 8 + 1 : stream.column + 1;
  }
  if (lineEndAfter) {
    out += "\r\n";
    stream.column = 1;
  }
}

}  // namespace braq
