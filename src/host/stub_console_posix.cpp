// Temporary: stands until the console, keyboard, terminal and session land.
#include <cstdio>
#include <string>

#include "host/console.h"
#include "host/keyboard.h"
#include "host/run_end.h"
#include "host/screen.h"
#include "host/session.h"
#include "host/terminal.h"
#include "host/command_tail.h"

namespace braq {
namespace {
// Column of the next byte, from 1. It counts bytes written and knows no screen width.
int col = 1;
}
void ClearScreen() {}
void SetTextColour(int) {}
void SetTextColour(int, int) {}
// From column 1, writing "abc" leaves the column at 4.
void ConsoleWrite(const std::string& t) { std::fwrite(t.data(), 1, t.size(), stdout); col += static_cast<int>(t.size()); }
// The line end goes out past ConsoleWrite, so it is not counted before the column returns to 1.
void ConsoleWriteLine(const std::string& t) { ConsoleWrite(t); std::fputs("\r\n", stdout); col = 1; }
std::int16_t CursorRow() { return 1; }
std::int16_t CursorColumn() { return static_cast<std::int16_t>(col); }
void MoveCursor(std::optional<int>, std::optional<int>) {}
std::string PollKey() { return {}; }
void KeepTypedBytes(const std::string&) {}
void LeaveTerminalForChild() {}
void ReturnTerminalFromChild() {}
void RestoreTerminal() {}
void StartSession(int argc, char** argv) { NoteArguments(argc, argv); }
int FinishNormalEnd() { std::fflush(stdout); return 0; }
// The report's temporary string lives until printf returns, so its c_str() stays valid for the
// call.
int FinishRunTimeStop(const RunStop& s) { std::printf("\r\n%s\r\n", RunTimeStopReport(s).c_str()); return 255; }
}  // namespace braq
