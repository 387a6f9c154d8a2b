#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>

#include "host/console/pc_keys.h"
#include "host/console/screen.h"
#include "host/console/terminal.h"
#include "host/files/wide_text.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

static_assert(shift_state::kRightAlt == RIGHT_ALT_PRESSED &&
              shift_state::kLeftAlt == LEFT_ALT_PRESSED &&
              shift_state::kRightCtrl == RIGHT_CTRL_PRESSED &&
              shift_state::kLeftCtrl == LEFT_CTRL_PRESSED && shift_state::kShift == SHIFT_PRESSED);
static_assert(virtual_key::kCancel == VK_CANCEL && virtual_key::kTab == VK_TAB &&
              virtual_key::kAlt == VK_MENU);

// Beyond any real console: a bogus window size is cut down so the screen model stays small.
constexpr int kLargestSide = 1000;
constexpr DWORD kRecordsPerRead = 64;
constexpr DWORD kPipePollMilliseconds = 10;

// Keys come as records, not as characters or lines; Ctrl-C is one of them.
constexpr DWORD kInputModesOff = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                 ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                                 ENABLE_VIRTUAL_TERMINAL_INPUT;
// Escape sequences switch the console's wrap off; a console without them has it switched off
// by mode, so that a text ending in the last column does not add an empty row.
constexpr DWORD kOutputModesOn = ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING;
// Device errors come back to the program as errors, never as a question in a window.
constexpr UINT kProgramErrorMode = SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX;

// The console as the program found it, put back around each child program and at every end.
struct NotedConsole {
  bool inputNoted = false;
  DWORD inputMode = 0;
  bool outputNoted = false;
  DWORD outputMode = 0;
  UINT inputCodePage = 0;  // 0: no console to put it back on
  UINT outputCodePage = 0;
  UINT errorMode = 0;
};

ConsoleFlags theFlags;
Screen theScreen = MakeScreen(80, 25, Drawing::None, GlyphEncoding::Utf8);
HANDLE keyboardHandle = INVALID_HANDLE_VALUE;
HANDLE screenHandle = INVALID_HANDLE_VALUE;
NotedConsole original;
DWORD programInputMode = 0;
DWORD programOutputMode = 0;
bool keyboardEnded = false;

// Read by the console's control handler, which runs on a thread of its own.
std::atomic<bool> entered{false};
std::string resetSequence;

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle, DWORD& mode) {
  return Usable(handle) && GetConsoleMode(handle, &mode) != 0;
}

// When standard output is redirected, the screen is still the console's, as the console has it.
HANDLE OpenConsoleScreen() {
  HANDLE handle =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mode = 0;
  if (Usable(handle) && !IsConsole(handle, mode)) {
    CloseHandle(handle);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

// Escape sequences need Windows 10's virtual terminal; without it the screen is plain lines.
Drawing DrawingOfConsole() {
  if (SetConsoleMode(screenHandle, programOutputMode) == 0) {
    programOutputMode =
        (original.outputMode | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_WRAP_AT_EOL_OUTPUT;
    return Drawing::Plain;
  }
  SetConsoleMode(screenHandle, original.outputMode);
  const char* noColour = std::getenv("NO_COLOR");
  return noColour && *noColour ? Drawing::NoColour : Drawing::Full;
}

// The cursor as 1-based row and column of the window, the console's buffer being larger.
std::optional<CursorPlace> ConsoleCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(screenHandle, &info) == 0) return std::nullopt;
  return CursorPlace{info.dwCursorPosition.Y - info.srWindow.Top + 1,
                     info.dwCursorPosition.X - info.srWindow.Left + 1};
}

// Gives false when the console refuses the text.
bool WriteToConsole(const std::string& utf8) {
  if (utf8.empty()) return true;
  const std::wstring wide = WideFromUtf8(utf8);
  const wchar_t* at = wide.data();
  DWORD left = static_cast<DWORD>(wide.size());
  while (left > 0) {
    DWORD written = 0;
    if (WriteConsoleW(screenHandle, at, left, &written, nullptr) == 0 || written == 0) return false;
    at += written;
    left -= written;
  }
  return true;
}

void SetProgramModes() {
  if (original.inputNoted) SetConsoleMode(keyboardHandle, programInputMode);
  if (original.outputNoted) SetConsoleMode(screenHandle, programOutputMode);
  SetErrorMode(kProgramErrorMode);
}

void PutBackConsole() {
  if (original.inputNoted) SetConsoleMode(keyboardHandle, original.inputMode);
  if (original.outputNoted) SetConsoleMode(screenHandle, original.outputMode);
  if (original.inputCodePage != 0) SetConsoleCP(original.inputCodePage);
  if (original.outputCodePage != 0) SetConsoleOutputCP(original.outputCodePage);
  SetErrorMode(original.errorMode);
}

ConsoleKeyEvent EventOf(const KEY_EVENT_RECORD& record) {
  return {record.bKeyDown != 0,
          record.wRepeatCount,
          record.wVirtualKeyCode,
          record.wVirtualScanCode,
          static_cast<char16_t>(record.uChar.UnicodeChar),
          record.dwControlKeyState};
}

// The keys among the console's waiting input records; the empty text when they hold none.
std::string ReadConsoleKeys() {
  DWORD waiting = 0;
  if (GetNumberOfConsoleInputEvents(keyboardHandle, &waiting) == 0) {
    keyboardEnded = true;
    return {};
  }
  if (waiting == 0) return {};
  INPUT_RECORD records[kRecordsPerRead];
  DWORD got = 0;
  if (ReadConsoleInputW(keyboardHandle, records, std::min(waiting, kRecordsPerRead), &got) == 0) {
    keyboardEnded = true;
    return {};
  }
  std::string keys;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType == KEY_EVENT) keys += PcKeysOf(EventOf(records[i].Event.KeyEvent));
  }
  return keys;
}

std::string ReadKeysFromConsole(int timeoutMilliseconds) {
  const ULONGLONG deadline =
      GetTickCount64() + static_cast<ULONGLONG>(std::max(timeoutMilliseconds, 0));
  for (;;) {
    std::string keys = ReadConsoleKeys();
    if (!keys.empty() || keyboardEnded) return keys;
    DWORD wait = INFINITE;
    if (timeoutMilliseconds >= 0) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return {};
      wait = static_cast<DWORD>(deadline - now);
    }
    // Signalled while any record waits, keys or not; a wait that runs out is checked above.
    if (WaitForSingleObject(keyboardHandle, wait) == WAIT_FAILED) {
      keyboardEnded = true;
      return {};
    }
  }
}

// Redirected input: one byte per look, as a keyboard gives one key. A pipe is looked at
// without waiting; a file or a device is read at once.
std::string ReadRedirectedByte(int timeoutMilliseconds) {
  if (GetFileType(keyboardHandle) == FILE_TYPE_PIPE && timeoutMilliseconds >= 0) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMilliseconds);
    for (;;) {
      DWORD available = 0;
      if (PeekNamedPipe(keyboardHandle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE) {
          keyboardEnded = true;  // the writing end is closed and everything read
          return {};
        }
        break;  // a pipe that cannot be looked into (Wine's of a Linux pipe) is read as it is
      }
      if (available > 0) break;
      if (GetTickCount64() >= deadline) return {};
      Sleep(kPipePollMilliseconds);
    }
  }
  char byte = 0;
  DWORD got = 0;
  if (ReadFile(keyboardHandle, &byte, 1, &got, nullptr) == 0 || got == 0) {
    keyboardEnded = true;
    return {};
  }
  return std::string(1, byte);
}

}  // namespace

void TakeTerminal() {
  theFlags = {};
  original = {};
  keyboardEnded = false;
  DWORD mode = 0;
  keyboardHandle = GetStdHandle(STD_INPUT_HANDLE);
  theFlags.inputIsConsole = IsConsole(keyboardHandle, mode);
  if (theFlags.inputIsConsole) {
    original.inputNoted = true;
    original.inputMode = mode;
    programInputMode = mode & ~kInputModesOff;
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  theFlags.outputIsConsole = IsConsole(output, mode);
  screenHandle = theFlags.outputIsConsole ? output : OpenConsoleScreen();
  theFlags.screenShown = IsConsole(screenHandle, mode);
  if (theFlags.screenShown) {
    original.outputNoted = true;
    original.outputMode = mode;
    programOutputMode = mode | kOutputModesOn;
  }
  original.inputCodePage = GetConsoleCP();
  original.outputCodePage = GetConsoleOutputCP();
  original.errorMode = GetErrorMode();

  int width = 80;
  int height = 25;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (theFlags.screenShown && GetConsoleScreenBufferInfo(screenHandle, &info) != 0) {
    const int windowWidth = info.srWindow.Right - info.srWindow.Left + 1;
    const int windowHeight = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (windowWidth >= 1 && windowHeight >= 2) {
      width = std::min(windowWidth, kLargestSide);
      height = std::min(windowHeight, kLargestSide);
    }
  }
  // Glyphs go out as UTF-16, so they show whatever the console's code page.
  theScreen = MakeScreen(width, height, theFlags.screenShown ? DrawingOfConsole() : Drawing::None,
                         GlyphEncoding::Utf8);
}

void EnterProgramMode() {
  SetProgramModes();
  resetSequence = ScreenResetSequence(theScreen);
  entered = true;
  SendToTerminal(ScreenEnterSequence(theScreen));
}

ConsoleFlags TheConsoleFlags() { return theFlags; }

Screen& TheScreen() { return theScreen; }

void SendToTerminal(const std::string& bytes) {
  if (!theFlags.screenShown) return;
  if (!WriteToConsole(bytes)) RunTimeStop(RunError::DeviceFault);
}

void WriteStandardOutput(const std::string& bytes) {
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(left, 1u << 30));
    if (WriteFile(output, at, chunk, &written, nullptr) == 0) {
      const DWORD error = GetLastError();
      const bool full = error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL;
      RunTimeStop(full ? RunError::DiskFull : RunError::DeviceFault);
    }
    if (written == 0) RunTimeStop(RunError::DiskFull);
    at += written;
    left -= written;
  }
}

void LeaveTerminalForChild() {
  if (!entered) return;
  SendToTerminal(ScreenHandOverSequence(theScreen));
  PutBackConsole();
}

void ReturnTerminalFromChild() {
  if (!entered) return;
  // Read before the program's modes: a console in virtual-terminal mode may report it wrongly.
  const std::optional<CursorPlace> cursor =
      theFlags.outputIsConsole ? ConsoleCursor() : std::nullopt;
  SetProgramModes();
  TakeBackScreenFromChild([&cursor] { return cursor; });
}

void RestoreTerminal() {
  if (!entered.exchange(false)) return;
  if (theFlags.screenShown) WriteToConsole(ScreenLeaveSequence(theScreen));
  PutBackConsole();
}

// From the control handler's thread or a crash: the reset noted at entry, the cursor placed.
void RestoreTerminalFromSignal() {
  if (!entered.exchange(false)) return;
  if (theFlags.screenShown && !resetSequence.empty()) {
    const int column = std::min(theScreen.column, theScreen.width);
    WriteToConsole(resetSequence + "\x1b[" + std::to_string(theScreen.row) + ';' +
                   std::to_string(column) + 'H');
  }
  PutBackConsole();
}

std::string ReadKeyboardBytes(int timeoutMilliseconds) {
  if (keyboardEnded) return {};
  return theFlags.inputIsConsole ? ReadKeysFromConsole(timeoutMilliseconds)
                                 : ReadRedirectedByte(timeoutMilliseconds);
}

bool KeyboardInputEnded() { return keyboardEnded; }

void FlushKeyboardInput() {
  if (theFlags.inputIsConsole) FlushConsoleInputBuffer(keyboardHandle);
}

}  // namespace braq
