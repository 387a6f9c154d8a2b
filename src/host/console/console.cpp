/*
 * Turns the program's text operations into changes of one shared screen model; each change appends
 * the terminal's bytes to a string, which is then sent in one piece. Text written while standard
 * output is not the console goes to a plain stream instead, with its own column, and leaves the
 * model's cursor alone. Clearing, colours and cursor moves act on the model in both cases, and the
 * cursor is read back from the model, not from the terminal.
 */
#include "host/console/console.h"

#include "host/console/screen.h"
#include "host/console/terminal.h"
#include "host/files/descriptors.h"

namespace braq {

namespace {

// Standard output when it is not the console: its own column for the fit rule.
TextStream gStream;

void Write(const std::string& text, bool lineEndAfter) {
  std::string out;
  if (TheConsoleFlags().outputIsConsole) {
    ScreenWrite(TheScreen(), text, lineEndAfter, out);
    SendToTerminal(out);
  } else {
    StreamWrite(gStream, text, lineEndAfter, out);
    WriteStandardOutput(out);
  }
}

}  // namespace

void ClearScreen() {
  std::string out;
  ScreenClear(TheScreen(), out);
  SendToTerminal(out);
}

void SetTextColour(PcColour foreground) {
  std::string out;
  ScreenSetColourOrStop(TheScreen(), static_cast<int>(foreground), TheScreen().background, out);
  SendToTerminal(out);
}

void SetTextColour(PcColour foreground, PcColour background) {
  std::string out;
  ScreenSetColourOrStop(TheScreen(), static_cast<int>(foreground), static_cast<int>(background),
                        out);
  SendToTerminal(out);
}

void ConsoleWrite(const std::string& text) { Write(text, false); }

void ConsoleWriteLine(const std::string& text) { Write(text, true); }

std::int16_t CursorRow() { return static_cast<std::int16_t>(ScreenCursorRow(TheScreen())); }

std::int16_t CursorColumn() { return static_cast<std::int16_t>(ScreenCursorColumn(TheScreen())); }

void MoveCursor(std::optional<int> row, std::optional<int> column) {
  std::string out;
  ScreenMoveCursorOrStop(TheScreen(), row, column, out);
  SendToTerminal(out);
}

std::string PlainLineText(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string plain;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // 32 to 126 pass unchanged, the backslash included. Byte 27 becomes \x1B: 27 >> 4 is 1, and 27
    // & 15 is 11, the digit B.
    if (byte >= 32 && byte < 127) {
      plain += c;
    } else {
      plain += "\\x";
      plain += kHex[byte >> 4];
      plain += kHex[byte & 15];
    }
  }
  return plain;
}

void ReportLine(const std::string& text) {
  const ConsoleFlags flags = TheConsoleFlags();
  if (flags.errorShowsScreen) {
    std::string out;
    ScreenInsertLineAbove(TheScreen(), PlainLineText(text), static_cast<int>(PcColour::LightGrey),
                          out);
    SendToTerminal(out);
    return;
  }
  // At column 1 the last line is already ended, and another line end would leave a blank line.
  if (flags.errorIsOutput && gStream.column != 1) {
    std::string out;
    StreamWrite(gStream, "", true, out);
    WriteStandardOutput(out);
  }
  const std::string line = PlainLineText(text) + "\r\n";
  (void)WriteAll(2, line.data(), line.size());  // a line nobody can take changes nothing
}

}  // namespace braq
