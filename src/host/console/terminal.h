// The one owner of the user's terminal: its modes and its scroll region. Every way out puts the
// terminal back as it was found; the session's handlers of what ends a run from outside (a
// signal, a console event, a crash) call RestoreTerminalFromSignal.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace braq {

struct Screen;

struct ConsoleFlags {
  bool inputIsConsole = false;
  bool outputIsConsole = false;
  bool screenShown = false;       // a terminal shows the screen (stdout, else /dev/tty)
  bool errorShowsScreen = false;  // standard error is the terminal that shows the screen
  bool errorIsOutput = false;     // standard error is the very file standard output is
};

// Decides the redirection flags, finds the terminal that shows the screen, its
// size and how to draw on it, and notes its modes. Called once, at start.
void TakeTerminal();

// Puts the keyboard in the program's mode (keys unbuffered, unechoed, Ctrl-C a
// key) and the screen in its window; typed keys are kept.
void EnterProgramMode();

// Decided once at start.
ConsoleFlags TheConsoleFlags();

// The screen model of this run.
Screen& TheScreen();

// Sends bytes to the terminal that shows the screen (nothing when none does).
void SendToTerminal(const std::string& bytes);

// Sends console text to standard output when it is not the console; a failed write is the
// run-time stop ("Disk full" for a full disk, "Device fault" else).
void WriteStandardOutput(const std::string& bytes);

// Around a child program: the terminal as it was before the program started,
// then the program's own modes again with the cursor read back from the terminal.
void LeaveTerminalForChild();
void ReturnTerminalFromChild();

// Where a child program left the terminal's cursor, 1-based.
struct CursorPlace {
  int row = 1;
  int column = 1;
};

// The end of each platform's ReturnTerminalFromChild, its modes set: the screen drawn again with
// the cursor where the child left it, `childCursor` asked only when the child wrote to the
// terminal (none: the terminal does not tell), and the rule for the last row.
void TakeBackScreenFromChild(const std::function<std::optional<CursorPlace>()>& childCursor);

// Puts back the modes, scroll region, colours and cursor visibility. Safe to call twice.
void RestoreTerminal();

// The same from those handlers, at most once: on POSIX only async-signal-safe calls, on Windows
// from the console's control thread too.
void RestoreTerminalFromSignal();

// Reads bytes from the keyboard's terminal (or standard input) within a wait of
// `timeoutMilliseconds` (0: no wait, negative: until something comes). Gives
// the empty text when nothing came.
std::string ReadKeyboardBytes(int timeoutMilliseconds);

// True once redirected standard input has nothing more to give.
bool KeyboardInputEnded();

// Drops what the keyboard's terminal holds unread.
void FlushKeyboardInput();

}  // namespace braq
