#include <time.h>

#include <csignal>

#include "host/console.h"
#include "host/files.h"
#include "host/keyboard.h"
#include "host/program_arguments.h"
#include "host/run_end.h"
#include "host/session.h"
#include "host/terminal.h"

namespace braq {

namespace {

// Signals that end the run: the terminal is put back, then the signal does what it always does.
constexpr int kEndingSignals[] = {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV,
                                  SIGBUS,  SIGFPE, SIGILL,  SIGABRT};

// Signals that must not stop the run. A handler rather than SIG_IGN, so that child
// programs start with their usual default.
constexpr int kHarmlessSignals[] = {SIGINT, SIGTSTP, SIGPIPE};

// What each ending signal did before, put back once the terminal is: the
// default, or a sanitizer's report.
struct sigaction previousActions[NSIG];

void OnEndingSignal(int signalNumber) {
  RestoreTerminalFromSignal();
  sigaction(signalNumber, &previousActions[signalNumber], nullptr);
  std::raise(signalNumber);
}

void OnHarmlessSignal(int) {}

void InstallSignalHandling() {
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigfillset(&ending.sa_mask);
  for (int signalNumber : kEndingSignals) {
    sigaction(signalNumber, &ending, &previousActions[signalNumber]);
  }

  struct sigaction harmless {};
  harmless.sa_handler = OnHarmlessSignal;
  harmless.sa_flags = SA_RESTART;
  sigemptyset(&harmless.sa_mask);
  for (int signalNumber : kHarmlessSignals) {
    struct sigaction before {};
    sigaction(signalNumber, nullptr, &before);
    if (before.sa_handler != SIG_IGN) sigaction(signalNumber, &harmless, nullptr);
  }
}

void Pause(long milliseconds) {
  timespec wait{milliseconds / 1000, (milliseconds % 1000) * 1000000L};
  while (nanosleep(&wait, &wait) != 0) {
  }
}

// The end must come whatever a write on the way fails with.
void WriteLineQuietly(const std::string& text) {
  try {
    ConsoleWriteLine(text);
  } catch (const RunStop&) {
  }
}

void WaitForKeyAtConsole() {
  ConsoleWriteLine("");
  ConsoleWrite("Hit any key to return to system");
  Pause(500);
  DiscardTypedKeys();
  WaitForAnyKey();
  ConsoleWriteLine("");
}

}  // namespace

void StartSession(int argc, char** argv) {
  NoteProgramArguments(argc, argv);
  TakeTerminal();
  InstallSignalHandling();
  EnterProgramMode();
}

int FinishNormalEnd(std::string_view programName) {
  try {
    CloseAllFiles();
  } catch (const RunStop& stop) {
    // Buffered data that could not be written out is a failure, not a normal end.
    return FinishRunTimeStop(stop, programName);
  }
  RestoreTerminal();
  return 0;
}

int FinishRunTimeStop(const RunStop& stop, std::string_view programName) {
  WriteLineQuietly("");
  WriteLineQuietly(RunTimeStopReport(stop, programName));
  try {
    CloseAllFiles();
  } catch (const RunStop& second) {
    WriteLineQuietly(RunTimeStopReport(second, programName));
  }
  const ConsoleFlags flags = TheConsoleFlags();
  if (flags.inputIsConsole && flags.outputIsConsole) {
    try {
      WaitForKeyAtConsole();
    } catch (const RunStop&) {
    }
  }
  RestoreTerminal();
  return 255;
}

}  // namespace braq
