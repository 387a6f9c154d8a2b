#include <csignal>

#include "host/console/terminal.h"
#include "host/files/host_paths.h"
#include "host/session/program_arguments.h"
#include "host/session/session.h"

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
struct sigaction gPreviousActions[NSIG];

void OnEndingSignal(int signalNumber) {
  RestoreTerminalFromSignal();
  sigaction(signalNumber, &gPreviousActions[signalNumber], nullptr);
  std::raise(signalNumber);
}

void OnHarmlessSignal(int) {}

void InstallSignalHandling() {
  struct sigaction ending {};
  ending.sa_handler = OnEndingSignal;
  sigfillset(&ending.sa_mask);
  for (int signalNumber : kEndingSignals) {
    sigaction(signalNumber, &ending, &gPreviousActions[signalNumber]);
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

}  // namespace

void StartSession(int argc, char** argv) {
  NoteProgramArguments(argc, argv);
  NoteProgramAsStarted(argc > 0 ? argv[0] : nullptr);
  TakeTerminal();
  InstallSignalHandling();
  EnterProgramMode();
}

}  // namespace braq
