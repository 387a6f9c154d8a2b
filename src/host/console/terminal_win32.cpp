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

ConsoleFlags gFlags;
Screen gScreen = MakeScreen(80, 25, Drawing::None, GlyphEncoding::Utf8);
HANDLE gKeyboardHandle = INVALID_HANDLE_VALUE;
HANDLE gScreenHandle = INVALID_HANDLE_VALUE;
NotedConsole gOriginal;
DWORD gProgramInputMode = 0;
DWORD gProgramOutputMode = 0;
bool gKeyboardEnded = false;

// Read by the console's control handler, which runs on a thread of its own.
std::atomic<bool> gEntered{false};
std::string gResetSequence;

bool Usable(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

bool IsConsole(HANDLE handle, DWORD& mode) {
  return Usable(handle) && GetConsoleMode(handle, &mode) != 0;
}

// Two handles of one file on disk: the same volume and file index.
bool SameFile(HANDLE first, HANDLE second) {
  BY_HANDLE_FILE_INFORMATION a{};
  BY_HANDLE_FILE_INFORMATION b{};
  return Usable(first) && Usable(second) && GetFileType(first) == FILE_TYPE_DISK &&
         GetFileInformationByHandle(first, &a) != 0 &&
         GetFileInformationByHandle(second, &b) != 0 &&
         a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
         a.nFileIndexLow == b.nFileIndexLow;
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
  if (SetConsoleMode(gScreenHandle, gProgramOutputMode) == 0) {
    gProgramOutputMode =
        (gOriginal.outputMode | ENABLE_PROCESSED_OUTPUT) & ~ENABLE_WRAP_AT_EOL_OUTPUT;
    return Drawing::Plain;
  }
  SetConsoleMode(gScreenHandle, gOriginal.outputMode);
  const char* noColour = std::getenv("NO_COLOR");
  return noColour && *noColour ? Drawing::NoColour : Drawing::Full;
}

// The cursor as 1-based row and column of the window, the console's buffer being larger.
std::optional<CursorPlace> ConsoleCursor() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(gScreenHandle, &info) == 0) return std::nullopt;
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
    if (WriteConsoleW(gScreenHandle, at, left, &written, nullptr) == 0 || written == 0)
      return false;
    at += written;
    left -= written;
  }
  return true;
}

void SetProgramModes() {
  if (gOriginal.inputNoted) SetConsoleMode(gKeyboardHandle, gProgramInputMode);
  if (gOriginal.outputNoted) SetConsoleMode(gScreenHandle, gProgramOutputMode);
  SetErrorMode(kProgramErrorMode);
}

void PutBackConsole() {
  if (gOriginal.inputNoted) SetConsoleMode(gKeyboardHandle, gOriginal.inputMode);
  if (gOriginal.outputNoted) SetConsoleMode(gScreenHandle, gOriginal.outputMode);
  if (gOriginal.inputCodePage != 0) SetConsoleCP(gOriginal.inputCodePage);
  if (gOriginal.outputCodePage != 0) SetConsoleOutputCP(gOriginal.outputCodePage);
  SetErrorMode(gOriginal.errorMode);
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
  if (GetNumberOfConsoleInputEvents(gKeyboardHandle, &waiting) == 0) {
    gKeyboardEnded = true;
    return {};
  }
  if (waiting == 0) return {};
  INPUT_RECORD records[kRecordsPerRead];
  DWORD got = 0;
  if (ReadConsoleInputW(gKeyboardHandle, records, std::min(waiting, kRecordsPerRead), &got) == 0) {
    gKeyboardEnded = true;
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
    if (!keys.empty() || gKeyboardEnded) return keys;
    DWORD wait = INFINITE;
    if (timeoutMilliseconds >= 0) {
      const ULONGLONG now = GetTickCount64();
      if (now >= deadline) return {};
      wait = static_cast<DWORD>(deadline - now);
    }
    // Signalled while any record waits, keys or not; a wait that runs out is checked above.
    if (WaitForSingleObject(gKeyboardHandle, wait) == WAIT_FAILED) {
      gKeyboardEnded = true;
      return {};
    }
  }
}

// Redirected input: one byte per look, as a keyboard gives one key. A pipe is looked at
// without waiting; a file or a device is read at once.
std::string ReadRedirectedByte(int timeoutMilliseconds) {
  if (GetFileType(gKeyboardHandle) == FILE_TYPE_PIPE && timeoutMilliseconds >= 0) {
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(timeoutMilliseconds);
    for (;;) {
      DWORD available = 0;
      if (PeekNamedPipe(gKeyboardHandle, nullptr, 0, nullptr, &available, nullptr) == 0) {
        if (GetLastError() == ERROR_BROKEN_PIPE) {
          gKeyboardEnded = true;  // the writing end is closed and everything read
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
  if (ReadFile(gKeyboardHandle, &byte, 1, &got, nullptr) == 0 || got == 0) {
    gKeyboardEnded = true;
    return {};
  }
  return std::string(1, byte);
}

}  // namespace

void TakeTerminal() {
  gFlags = {};
  gOriginal = {};
  gKeyboardEnded = false;
  DWORD mode = 0;
  gKeyboardHandle = GetStdHandle(STD_INPUT_HANDLE);
  gFlags.inputIsConsole = IsConsole(gKeyboardHandle, mode);
  if (gFlags.inputIsConsole) {
    gOriginal.inputNoted = true;
    gOriginal.inputMode = mode;
    gProgramInputMode = mode & ~kInputModesOff;
  }
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  gFlags.outputIsConsole = IsConsole(output, mode);
  gScreenHandle = gFlags.outputIsConsole ? output : OpenConsoleScreen();
  gFlags.screenShown = IsConsole(gScreenHandle, mode);
  if (gFlags.screenShown) {
    gOriginal.outputNoted = true;
    gOriginal.outputMode = mode;
    gProgramOutputMode = mode | kOutputModesOn;
  }
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  DWORD errorMode = 0;
  gFlags.errorShowsScreen = gFlags.outputIsConsole && IsConsole(error, errorMode);
  gFlags.errorIsOutput = !gFlags.outputIsConsole && SameFile(error, output);
  gOriginal.inputCodePage = GetConsoleCP();
  gOriginal.outputCodePage = GetConsoleOutputCP();
  gOriginal.errorMode = GetErrorMode();

  int width = 80;
  int height = 25;
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (gFlags.screenShown && GetConsoleScreenBufferInfo(gScreenHandle, &info) != 0) {
    const int windowWidth = info.srWindow.Right - info.srWindow.Left + 1;
    const int windowHeight = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (windowWidth >= 1 && windowHeight >= 2) {
      width = std::min(windowWidth, kLargestSide);
      height = std::min(windowHeight, kLargestSide);
    }
  }
  // Glyphs go out as UTF-16, so they show whatever the console's code page.
  gScreen = MakeScreen(width, height, gFlags.screenShown ? DrawingOfConsole() : Drawing::None,
                       GlyphEncoding::Utf8);
}

void EnterProgramMode() {
  SetProgramModes();
  gResetSequence = ScreenResetSequence(gScreen);
  gEntered = true;
  SendToTerminal(ScreenEnterSequence(gScreen));
}

ConsoleFlags TheConsoleFlags() { return gFlags; }

Screen& TheScreen() { return gScreen; }

void SendToTerminal(const std::string& bytes) {
  if (!gFlags.screenShown) return;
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
  if (!gEntered) return;
  SendToTerminal(ScreenHandOverSequence(gScreen));
  PutBackConsole();
}

void ReturnTerminalFromChild() {
  if (!gEntered) return;
  // Read before the program's modes: a console in virtual-terminal mode may report it wrongly.
  const std::optional<CursorPlace> cursor = gFlags.outputIsConsole ? ConsoleCursor() : std::nullopt;
  SetProgramModes();
  TakeBackScreenFromChild([&cursor] { return cursor; });
}

void RestoreTerminal() {
  if (!gEntered.exchange(false)) return;
  if (gFlags.screenShown) WriteToConsole(ScreenLeaveSequence(gScreen));
  PutBackConsole();
}

// From the control handler's thread or a crash: the reset noted at entry, the cursor placed.
void RestoreTerminalFromSignal() {
  if (!gEntered.exchange(false)) return;
  if (gFlags.screenShown && !gResetSequence.empty()) {
    const int column = std::min(gScreen.column, gScreen.width);
    WriteToConsole(gResetSequence + "\x1b[" + std::to_string(gScreen.row) + ';' +
                   std::to_string(column) + 'H');
  }
  PutBackConsole();
}

std::string ReadKeyboardBytes(int timeoutMilliseconds) {
  if (gKeyboardEnded) return {};
  return gFlags.inputIsConsole ? ReadKeysFromConsole(timeoutMilliseconds)
                               : ReadRedirectedByte(timeoutMilliseconds);
}

bool KeyboardInputEnded() { return gKeyboardEnded; }

void FlushKeyboardInput() {
  if (gFlags.inputIsConsole) FlushConsoleInputBuffer(gKeyboardHandle);
}

}  // namespace braq
