// The PC text screen: the operations the rest of the program writes through.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace braq {

void ClearScreen();
void SetTextColour(int foreground);
void SetTextColour(int foreground, int background);
void ConsoleWrite(const std::string& text);
void ConsoleWriteLine(const std::string& text);
std::int16_t CursorRow();
std::int16_t CursorColumn();
void MoveCursor(std::optional<int> row, std::optional<int> column);

}  // namespace braq
