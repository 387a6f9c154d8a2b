/*
 * Runs the console on a POSIX terminal through termios modes, poll and escape bytes. TakeTerminal
 * chooses the descriptors, notes the modes found and sizes the screen model; EnterProgramMode
 * relies on all of that, so it comes second. From then on `gEntered` gates the child and restore
 * functions: a child run leaves it raised, while the first restore clears it and turns a later one
 * into a no-op. Screen output goes to `gScreenFd`, which is standard output or /dev/tty, and keys
 * come from descriptor 0, which may be a different terminal or a redirection.
 */
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "host/console/key_decoder.h"
#include "host/console/keyboard.h"
#include "host/console/screen.h"
#include "host/console/terminal.h"
#include "host/files/descriptors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr int kKeyboardFd = 0;
// Bounds the whole cursor query, however many reads the answer takes.
constexpr int kCursorReportWaitMilliseconds = 200;
// Beyond any real terminal: a bogus size report is cut down so the screen model stays small.
constexpr int kLargestSide = 1000;

// `modes` means something only while `noted` is true; tcsetattr is never given modes that were not
// read first.
struct NotedModes {
  bool noted = false;
  termios modes{};
};

ConsoleFlags gFlags;
Screen gScreen = MakeScreen(80, 25, Drawing::None, GlyphEncoding::Utf8);
int gScreenFd = -1;
// Stays -1 when the keyboard's own terminal answers or standard output is redirected; no query is
// sent then.
int gReplyFd = -1;  // where the screen's terminal answers a cursor query
bool gScreenIsKeyboard = false;
NotedModes gKeyboardOriginal;
NotedModes gScreenOriginal;
termios gKeyboardProgram{};
bool gKeyboardEnded = false;

// Read by the signal handlers: set before `gEntered` is raised.
volatile std::sig_atomic_t gEntered = 0;
// Filled ahead in fixed storage, so the signal path needs neither allocation nor the screen
// functions that build strings.
char gResetBytes[64];
std::size_t gResetLength = 0;

// The current locale name is copied because a later setlocale may overwrite the returned string.
// The codeset is likewise compared before the old locale is put back, as that may invalidate it.
GlyphEncoding LocaleEncoding() {
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string previous = current ? current : "C";
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  const bool utf8 =
      codeset && (strcasecmp(codeset, "UTF-8") == 0 || strcasecmp(codeset, "UTF8") == 0);
  // The rest of the program keeps the C locale: bytes are never characters of a locale.
  std::setlocale(LC_CTYPE, previous.c_str());
  return utf8 ? GlyphEncoding::Utf8 : GlyphEncoding::Ascii;
}

// TERM=dumb wins over NO_COLOR, and a NO_COLOR that is set but empty counts as unset.
Drawing DrawingForEnvironment() {
  const char* term = std::getenv("TERM");
  if (term && std::strcmp(term, "dumb") == 0) return Drawing::Plain;
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour && *noColour) return Drawing::NoColour;
  return Drawing::Full;
}

// Compares the device a node stands for (st_rdev), not its inode.
bool SameTerminal(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && S_ISCHR(a.st_mode) &&
         a.st_rdev == b.st_rdev;
}

// Device and inode together identify a file, so `> log 2>&1` gives true. Character devices are
// excluded.
bool SameFile(int first, int second) {
  struct stat a {};
  struct stat b {};
  return fstat(first, &a) == 0 && fstat(second, &b) == 0 && !S_ISCHR(a.st_mode) &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

termios ProgramModes(termios modes) {
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  // Enter gives 13 as on the PC; Ctrl-S and Ctrl-Q are keys, not flow control.
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
  // A read returns as soon as one byte is there. Both slots must be set: some systems share them
  // with the end-of-file and end-of-line characters of line mode.
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

// Async-signal-safe: tcsetattr only.
void PutBackModes() {
  if (gKeyboardOriginal.noted) tcsetattr(kKeyboardFd, TCSANOW, &gKeyboardOriginal.modes);
  if (gScreenOriginal.noted) tcsetattr(gScreenFd, TCSANOW, &gScreenOriginal.modes);
}

// Sends the cursor query and gathers input until a report is found or the wait runs out; `found`
// stays false when there is nowhere to read an answer or none comes.
CursorReport AskTerminalForCursor() {
  CursorReport report;
  const int fd = gScreenIsKeyboard ? kKeyboardFd : gReplyFd;
  if (fd < 0) return report;
  // A terminal that is not the keyboard answers in its own line mode; read the answer unbuffered.
  termios saved{};
  const bool temporary = !gScreenIsKeyboard && tcgetattr(fd, &saved) == 0;
  if (temporary) {
    termios raw = saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &raw);
  }
  std::string bytes;
  if (WriteAll(gScreenFd, "\x1b[6n", 4) == 0) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kCursorReportWaitMilliseconds);
    // The answer may arrive in pieces, so the search covers all bytes gathered so far. A poll that
    // times out or is interrupted returns to the deadline check: after 150 ms of waiting, the next
    // poll gets at most 50.
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) break;
      pollfd wanted{fd, POLLIN, 0};
      if (poll(&wanted, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[64];
      const ssize_t got = read(fd, buffer, sizeof buffer);
      if (got <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(got));
      report = FindCursorReport(bytes);
      if (report.found) break;
    }
  }
  if (temporary) tcsetattr(fd, TCSANOW, &saved);
  // Keys typed around the answer belong to the program only when this terminal is its keyboard.
  if (gScreenIsKeyboard) KeepTypedBytes(report.found ? report.otherBytes : bytes);
  return report;
}

// Digits come out lowest first and are then reversed: 120 is gathered as 0, 2, 1. Zero still gives
// one digit. `value` must not be negative, and no terminator is written; the count is returned. It
// allocates nothing, so a signal handler can use it.
std::size_t FormatNumber(char* out, int value) {
  char digits[12];
  std::size_t count = 0;
  do {
    digits[count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0 && count < sizeof digits);
  for (std::size_t i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
  return count;
}

}  // namespace

void TakeTerminal() {
  gFlags.inputIsConsole = isatty(kKeyboardFd) == 1;
  gFlags.outputIsConsole = isatty(1) == 1;
  if (gFlags.outputIsConsole) {
    gScreenFd = 1;
  } else {
    // Without a controlling terminal this gives -1 and no screen is shown. O_CLOEXEC keeps the
    // descriptor out of child programs.
    gScreenFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
  gFlags.screenShown = gScreenFd >= 0;
  gFlags.errorShowsScreen = gFlags.outputIsConsole && SameTerminal(STDERR_FILENO, gScreenFd);
  gFlags.errorIsOutput = !gFlags.outputIsConsole && SameFile(STDERR_FILENO, STDOUT_FILENO);

  int width = 80;
  int height = 25;
  winsize size{};
  // Both sides are taken or neither: a report of 0 by 0 leaves 80 by 25.
  if (gFlags.screenShown && ioctl(gScreenFd, TIOCGWINSZ, &size) == 0 && size.ws_row >= 2 &&
      size.ws_col >= 1) {
    width = std::min<int>(size.ws_col, kLargestSide);
    height = std::min<int>(size.ws_row, kLargestSide);
  }
  gScreen = MakeScreen(width, height, gFlags.screenShown ? DrawingForEnvironment() : Drawing::None,
                       LocaleEncoding());

  if (gFlags.inputIsConsole && tcgetattr(kKeyboardFd, &gKeyboardOriginal.modes) == 0) {
    gKeyboardOriginal.noted = true;
    gKeyboardProgram = ProgramModes(gKeyboardOriginal.modes);
  }
  if (!gFlags.screenShown) return;
  gScreenIsKeyboard = gFlags.inputIsConsole && SameTerminal(kKeyboardFd, gScreenFd);
  if (!gScreenIsKeyboard && isatty(gScreenFd) &&
      tcgetattr(gScreenFd, &gScreenOriginal.modes) == 0) {
    gScreenOriginal.noted = true;
  }
  // Standard output may be open for writing only, so the answer is read through a descriptor of
  // its own.
  if (!gScreenIsKeyboard && gFlags.outputIsConsole) {
    gReplyFd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  }
}

void EnterProgramMode() {
  if (gKeyboardOriginal.noted) tcsetattr(kKeyboardFd, TCSANOW, &gKeyboardProgram);
  const std::string reset = ScreenResetSequence(gScreen);
  gResetLength = std::min(reset.size(), sizeof gResetBytes);
  std::memcpy(gResetBytes, reset.data(), gResetLength);
  gEntered = 1;
  SendToTerminal(ScreenEnterSequence(gScreen));
}

ConsoleFlags TheConsoleFlags() { return gFlags; }

Screen& TheScreen() { return gScreen; }

void SendToTerminal(const std::string& bytes) {
  if (!gFlags.screenShown || bytes.empty()) return;
  if (WriteAll(gScreenFd, bytes.data(), bytes.size()) != 0) RunTimeStop(RunError::DeviceFault);
}

void WriteStandardOutput(const std::string& bytes) {
  const int error = WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
  if (error != 0) RunTimeStop(error == ENOSPC ? RunError::DiskFull : RunError::DeviceFault);
}

// `gEntered` stays raised, so a signal during the child's run still restores the terminal.
void LeaveTerminalForChild() {
  if (!gEntered) return;
  SendToTerminal(ScreenHandOverSequence(gScreen));
  PutBackModes();
}

void ReturnTerminalFromChild() {
  if (!gEntered) return;
  // Set before the cursor is asked for, so that the answer is neither echoed nor held back until a
  // line end.
  if (gKeyboardOriginal.noted) tcsetattr(kKeyboardFd, TCSANOW, &gKeyboardProgram);
  TakeBackScreenFromChild([]() -> std::optional<CursorPlace> {
    if (!ScreenUsesEscapes(gScreen)) return std::nullopt;
    const CursorReport report = AskTerminalForCursor();
    if (!report.found) return std::nullopt;
    return CursorPlace{report.row, report.column};
  });
}

void RestoreTerminal() {
  if (!gEntered) return;
  gEntered = 0;
  const std::string out = ScreenLeaveSequence(gScreen);
  // Written directly, not through SendToTerminal: a failed write here must not begin another
  // run-time stop.
  if (gFlags.screenShown) WriteAll(gScreenFd, out.data(), out.size());
  PutBackModes();
}

void RestoreTerminalFromSignal() {
  if (!gEntered) return;
  gEntered = 0;
  if (gFlags.screenShown && gResetLength > 0) {
    WriteAll(gScreenFd, gResetBytes, gResetLength);
    char place[32] = "\x1b[";
    std::size_t length = 2;
    length += FormatNumber(place + length, gScreen.row);
    place[length++] = ';';
    // A pending wrap leaves the column at width + 1, so 81 on an 80-column screen is sent as 80.
    // Sides of at most 1000 keep the sequence well within `place`.
    length += FormatNumber(place + length,
                           gScreen.column > gScreen.width ? gScreen.width : gScreen.column);
    place[length++] = 'H';
    WriteAll(gScreenFd, place, length);
  }
  PutBackModes();
}

std::string ReadKeyboardBytes(int timeoutMilliseconds) {
  if (gKeyboardEnded) return {};
  pollfd wanted{kKeyboardFd, POLLIN, 0};
  if (poll(&wanted, 1, timeoutMilliseconds) <= 0) return {};
  // poll reports a closed descriptor as an event, not as a failure; it counts as ended input.
  if (wanted.revents & POLLNVAL) {
    gKeyboardEnded = true;
    return {};
  }
  // Redirected input gives one byte per look, as a keyboard gives one key.
  char buffer[64];
  const std::size_t wantedBytes = gFlags.inputIsConsole ? sizeof buffer : 1;
  const ssize_t got = read(kKeyboardFd, buffer, wantedBytes);
  if (got > 0) return std::string(buffer, static_cast<std::size_t>(got));
  // Zero bytes mean end of input. An interrupted read or one with nothing ready leaves the
  // keyboard open for the next call.
  if (got == 0 || (errno != EINTR && errno != EAGAIN)) gKeyboardEnded = true;
  return {};
}

bool KeyboardInputEnded() { return gKeyboardEnded; }

void FlushKeyboardInput() {
  // Redirected input is left alone, since its unread bytes are data the program has yet to read.
  if (gFlags.inputIsConsole) tcflush(kKeyboardFd, TCIFLUSH);
}

}  // namespace braq
