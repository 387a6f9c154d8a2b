/*
 * Keeps what the signal handlers need in globals: the signal caught, the tool's process and the
 * partial file's name. Around a tool the handler only notes the signal and passes it on, and the
 * adapter ends by it later through ReRaiseCaughtSignal. In process the handler kills any child,
 * removes the partial file and ends the adapter itself. HoldSignals and ReleaseSignals bracket
 * changes to that state.
 */
#include "shared/ending_signals_posix.h"

#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace braq {
namespace {

const int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;
char gPartialFile[4096] = "";
// One saved mask only, so holds must not nest: a second HoldSignals would save the already blocked
// mask, and the releases would leave the signals blocked.
sigset_t gHeldBefore;

void NoteAndPassOn(int number) {
  gSignal = number;
  KillToolChild(SIGTERM);
}

void RemovePartialAndEnd(int number) {
  KillToolChild(SIGKILL);
  if (gPartialFile[0] != '\0') unlink(gPartialFile);
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(number, &fallback, nullptr);
  raise(number);  // pending until the handler returns, then it ends the process
}

void CatchSignals(void (*handler)(int)) {
  for (int number : kHandledSignals) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    if (old.sa_handler == SIG_IGN) continue;  // whoever started us wants it ignored
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Blocks the other handled signals while one handler runs, so handlers do not interrupt each
    // other.
    for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
    sigaction(number, &action, nullptr);
  }
}

}  // namespace

void CatchSignalsAroundTool() { CatchSignals(NoteAndPassOn); }
void CatchSignalsInProcess() { CatchSignals(RemovePartialAndEnd); }

void SetToolChild(pid_t child) {
  gChild = child;
  // A signal caught before the child was known reached no tool, so it is passed on now.
  if (gSignal != 0) KillToolChild(SIGTERM);
}

void KillToolChild(int number) {
  const pid_t child = gChild;
  if (child <= 0) return;
  kill(-child, number);  // its session, once it has one
  kill(child, number);
}

bool SignalCaught() { return gSignal != 0; }

void ReRaiseCaughtSignal() {
  if (gSignal == 0) return;
  // Back at its default, the signal ends the process, and the parent sees which signal it was.
  signal(gSignal, SIG_DFL);
  raise(gSignal);
}

void HoldSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int number : kHandledSignals) sigaddset(&handled, number);
  sigaddset(&handled, SIGALRM);
  sigprocmask(SIG_BLOCK, &handled, &gHeldBefore);
}

void ReleaseSignals() { sigprocmask(SIG_SETMASK, &gHeldBefore, nullptr); }

void RestoreSignalDefaults() {
  for (int number : kHandledSignals) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    // An ignored signal stays ignored, as CatchSignals left it.
    if (old.sa_handler != SIG_IGN) signal(number, SIG_DFL);
  }
  signal(SIGALRM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  // A blocked mask survives fork and exec, so a child started under HoldSignals needs it emptied.
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetPartialFile(const char* name) {
  // nullptr counts as too long and so clears the name, as does a name of 4096 bytes or more; 4095
  // still fits with its terminator.
  const std::size_t length = name == nullptr ? sizeof gPartialFile : std::strlen(name);
  if (length >= sizeof gPartialFile) {
    gPartialFile[0] = '\0';
    return;
  }
  std::memcpy(gPartialFile, name, length + 1);
}

}  // namespace braq
