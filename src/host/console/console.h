// The PC text screen: the operations the rest of the program writes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace braq {

// The PC's sixteen text colours, by their numbers.
enum class PcColour : std::uint8_t {
  Black = 0,
  Blue = 1,
  Green = 2,
  Cyan = 3,
  Red = 4,
  Magenta = 5,
  Brown = 6,
  LightGrey = 7,
  DarkGrey = 8,
  LightBlue = 9,
  LightGreen = 10,
  LightCyan = 11,
  LightRed = 12,
  LightMagenta = 13,
  Yellow = 14,
  White = 15,
};

void ClearScreen();
// One argument keeps the background as it is.
void SetTextColour(PcColour foreground);
void SetTextColour(PcColour foreground, PcColour background);
void ConsoleWrite(const std::string& text);
void ConsoleWriteLine(const std::string& text);
std::int16_t CursorRow();
std::int16_t CursorColumn();
void MoveCursor(std::optional<int> row, std::optional<int> column);

// One whole line for the sysop beside the screen's own texts (an archive passed over and why, a
// setting that does not work), on standard error, never inside another line: where standard
// error shows the screen it goes on a line of its own above the cursor's row, which is drawn
// again below it; where it is the file standard output is, an open line there is ended first.
// Its bytes are shown as PlainLineText has them.
void ReportLine(const std::string& text);

// A text as a line for the sysop's eyes or a log: every byte outside printable ASCII (control
// bytes, DEL, 128 to 255) written as \xNN, so that nothing in it acts on a terminal.
std::string PlainLineText(const std::string& text);

}  // namespace braq
