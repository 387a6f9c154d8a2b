/*
 * Helpers the adapters share: reading the command line, ending cleanly on a signal, and checking
 * names and paths. The signal half turns on static state that ordinary code sets and the handlers
 * read: the child to kill, the partial file to remove and the signal caught. A caller installs one
 * of the two handlers, registers its child or partial file as work goes on, and in the tool case
 * re-raises the caught signal after its own cleanup.
 */
#include "adapter_support.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "harvest/extractors.h"

namespace braq {
namespace {

const int kHandledSignals[] = {SIGTERM, SIGINT, SIGHUP};

volatile sig_atomic_t gSignal = 0;
volatile pid_t gChild = 0;
char gPartialFile[4096] = "";
sigset_t gHeldBefore;

// Doesn't end the process: the caller sees SignalCaught(), removes its folder and then calls
// ReRaiseCaughtSignal().
void NoteAndPassOn(int number) {
  gSignal = number;
  KillToolChild(SIGTERM);
}

// For work done in this process: nobody cleans up afterwards, so the handler itself unlinks the
// partial file before ending.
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
    // With the others blocked meanwhile, one handler can't interrupt another.
    for (int other : kHandledSignals) sigaddset(&action.sa_mask, other);
    sigaction(number, &action, nullptr);
  }
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// A member name the adapter will hand on: a plain name, no path, no
// wildcard, nothing a tool could read as a switch.
bool IsPlainMemberName(const std::string& name) {
  if (name.empty() || name[0] == '-' || name == "." || name == "..") return false;
  return name.find_first_of("/\\*?[]") == std::string::npos;
}

}  // namespace

bool ReadCall(const char* adapter, int argc, char** argv, AdapterCall& call, int& exitCode) {
  const Extractor* extractor = ExtractorNamed(adapter);
  const std::string switchText(extractor != nullptr ? extractor->switchWord : "");
  const char* switchWord = switchText.c_str();
  int first = 1;
  // The switch word may be left out: the archive is then argv[1], otherwise argv[2].
  if (*switchWord != '\0' && argc > 1 && SameIgnoringCase(argv[1], switchWord)) first = 2;
  if (argc <= first || *argv[first] == '\0') {
    std::fprintf(stderr, "usage: %s %s ARCHIVE MEMBER...\n", adapter, switchWord);
    exitCode = 2;
    return false;
  }
  call.archive = argv[first];
  for (int i = first + 1; i < argc; ++i) {
    if (IsPlainMemberName(argv[i]))
      call.names.push_back(argv[i]);
    else
      std::fprintf(stderr, "%s: %s is not a plain member name; skipped\n", adapter, argv[i]);
  }
  exitCode = 0;
  // With no plain name left this is false with exitCode 0, so the caller ends with success and
  // runs nothing.
  return !call.names.empty();
}

void CatchSignalsAroundTool() { CatchSignals(NoteAndPassOn); }
void CatchSignalsInProcess() { CatchSignals(RemovePartialAndEnd); }

void SetToolChild(pid_t child) {
  gChild = child;
  // A signal that came before the child was registered found no one to kill, so it is passed on
  // now.
  if (gSignal != 0) KillToolChild(SIGTERM);
}

void KillToolChild(int number) {
  const pid_t child = gChild;
  if (child <= 0) return;
  // A negative number reaches the whole process group; the second call covers a child that has not
  // yet made its own.
  kill(-child, number);  // its session, once it has one
  kill(child, number);
}

bool SignalCaught() { return gSignal != 0; }

void ReRaiseCaughtSignal() {
  if (gSignal == 0) return;
  signal(gSignal, SIG_DFL);
  raise(gSignal);
}

// Held from before the fork until SetToolChild, so no handler, the alarm's included, runs while
// the child is still unregistered.
void HoldSignals() {
  sigset_t handled;
  sigemptyset(&handled);
  for (int number : kHandledSignals) sigaddset(&handled, number);
  sigaddset(&handled, SIGALRM);
  sigprocmask(SIG_BLOCK, &handled, &gHeldBefore);
}

void ReleaseSignals() { sigprocmask(SIG_SETMASK, &gHeldBefore, nullptr); }

// For the child: a blocked mask would outlast exec, so it is emptied; signals ignored from the
// start stay ignored.
void RestoreSignalDefaults() {
  for (int number : kHandledSignals) {
    struct sigaction old {};
    sigaction(number, nullptr, &old);
    if (old.sa_handler != SIG_IGN) signal(number, SIG_DFL);
  }
  signal(SIGALRM, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

void SetPartialFile(const char* name) {
  // Null takes the length of the whole buffer and so clears the name, as does one of 4096 bytes or
  // more.
  const std::size_t length = name == nullptr ? sizeof gPartialFile : std::strlen(name);
  if (length >= sizeof gPartialFile) {
    gPartialFile[0] = '\0';
    return;
  }
  std::memcpy(gPartialFile, name, length + 1);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
    buffer.resize(buffer.size() * 2);
  return std::string(buffer.data()) + "/" + path;
}

// Folds ASCII letters only: "File_Id.diz" equals "FILE_ID.DIZ".
bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

bool MayReplace(const char* adapter, const std::string& name) {
  // lstat looks at a link itself, so one pointing to a folder still counts as replaceable.
  struct stat existing {};
  if (lstat(name.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) &&
      !S_ISLNK(existing.st_mode)) {
    std::fprintf(stderr, "%s: %s exists and is not a file; left alone\n", adapter, name.c_str());
    return false;
  }
  return true;
}

}  // namespace braq
