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
// setting that does not work): on standard error, never inside another line.
void ReportLine(const std::string& text);

}  // namespace braq
