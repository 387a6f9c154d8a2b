/*
 * Sends the program's text and screen changes out on POSIX. Written text takes one of two paths:
 * through the shared screen state to the terminal when output is the console, or through a
 * separate stream state to descriptor 1. Clearing, colours and cursor moves go through the screen
 * alone, whichever way text is going.
 */
#include <unistd.h>

#include <cerrno>

#include "host/console.h"
#include "host/run_end.h"
#include "host/screen.h"
#include "host/terminal.h"

namespace braq {

namespace {

// Standard output when it is not the console: its own column for the fit rule.
TextStream theStream;

void WriteToStandardOutput(const std::string& bytes) {
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  // write may take only part: of 10 bytes with 4 taken, `at` moves on 4 and 6 are left.
  while (left > 0) {
    const ssize_t written = write(1, at, left);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      RunTimeStop(errno == ENOSPC ? 61 : 25);
    }
    at += written;
    left -= static_cast<std::size_t>(written);
  }
}

void Write(const std::string& text, bool lineEndAfter) {
  std::string out;
  if (TheConsoleFlags().outputIsConsole) {
    ScreenWrite(TheScreen(), text, lineEndAfter, out);
    SendToTerminal(out);
  } else {
    StreamWrite(theStream, text, lineEndAfter, out);
    WriteToStandardOutput(out);
  }
}

}  // namespace

void ClearScreen() {
  std::string out;
  ScreenClear(TheScreen(), out);
  SendToTerminal(out);
}

// The background is read back from the screen state, so only the foreground changes.
void SetTextColour(int foreground) { SetTextColour(foreground, TheScreen().background); }

void SetTextColour(int foreground, int background) {
  std::string out;
  ScreenSetColour(TheScreen(), foreground, background, out);
  SendToTerminal(out);
}

void ConsoleWrite(const std::string& text) { Write(text, false); }

void ConsoleWriteLine(const std::string& text) { Write(text, true); }

std::int16_t CursorRow() { return static_cast<std::int16_t>(ScreenCursorRow(TheScreen())); }

std::int16_t CursorColumn() { return static_cast<std::int16_t>(ScreenCursorColumn(TheScreen())); }

void MoveCursor(std::optional<int> row, std::optional<int> column) {
  std::string out;
  ScreenMoveCursor(TheScreen(), row, column, out);
  SendToTerminal(out);
}

}  // namespace braq
