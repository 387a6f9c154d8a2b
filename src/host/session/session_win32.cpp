#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <csignal>
#include <cstdio>

#include "host/console/terminal.h"
#include "host/files/host_paths.h"
#include "host/session/program_arguments.h"
#include "host/session/session.h"

namespace braq {

namespace {

// Ctrl-C and Ctrl-Break are keys of the run, never its end. Closing the console, logging off
// and shutting down end the run: the console is put back first.
BOOL WINAPI OnConsoleControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) return TRUE;
  RestoreTerminalFromSignal();
  return FALSE;
}

// A crash ends the run as it always does, with the console put back first.
LONG WINAPI OnCrash(EXCEPTION_POINTERS*) {
  RestoreTerminalFromSignal();
  return EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int signalNumber) {
  RestoreTerminalFromSignal();
  std::signal(signalNumber, SIG_DFL);
  std::raise(signalNumber);
}

}  // namespace

void StartSession(int argc, char** argv) {
  // The program writes its own CR LF; text mode would make it CR CR LF.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stdin), _O_BINARY);
  NoteProgramArguments(argc, argv);
  NoteProgramAsStarted(argc > 0 ? argv[0] : nullptr);
  TakeTerminal();
  SetConsoleCtrlHandler(OnConsoleControl, TRUE);
  SetUnhandledExceptionFilter(OnCrash);
  std::signal(SIGABRT, OnAbort);
  EnterProgramMode();
}

}  // namespace braq
