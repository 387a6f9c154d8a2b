#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iterator>
#include <optional>
#include <string>

#include "host/console/terminal.h"
#include "host/files/descriptors.h"
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/programs/child_programs.h"
#include "host/programs/command_plan.h"
#include "host/programs/file_area_folders.h"
#include "host/programs/write_bounds.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

extern char** environ;

namespace braq {

namespace {

// Children start with the interrupt and quit keys as the user's shell gave them
// to this program, so these are noted before the session installs its own handling.
struct StartupSignals {
  bool interruptIgnored = false;
  bool quitIgnored = false;
};

bool IgnoredNow(int signalNumber) {
  struct sigaction current {};
  sigaction(signalNumber, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

const StartupSignals kStartupSignals{IgnoredNow(SIGINT), IgnoredNow(SIGQUIT)};

std::string gFirstProgramFolder;

// Standard error that cannot take the message is no reason to end the run: it goes on without.
void ReportToUser(const std::string& message) {
  const std::string text = message + "\r\n";
  (void)WriteAll(STDERR_FILENO, text.data(), text.size());
}

// As system(3): a Ctrl-C or Ctrl-\ typed while a child runs is the child's,
// never the end of the run.
struct KeySignals {
  struct sigaction interrupt {};
  struct sigaction quit {};
};

KeySignals IgnoreKeySignals() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  KeySignals before;
  sigaction(SIGINT, &ignore, &before.interrupt);
  sigaction(SIGQUIT, &ignore, &before.quit);
  return before;
}

void PutBackKeySignals(const KeySignals& before) {
  sigaction(SIGINT, &before.interrupt, nullptr);
  sigaction(SIGQUIT, &before.quit, nullptr);
}

void WaitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
}

// The read end of the run's hold, made once and kept above kRunHoldDescriptor, so that the copy a
// child gets there is a fresh one, open across exec. -1, with no hold passed, when it cannot be.
int RunHoldReadEnd() {
  static const int readEnd = [] {
    int ends[2] = {-1, -1};
    const int moved =
        pipe2(ends, O_CLOEXEC) != 0 ? -1 : fcntl(ends[0], F_DUPFD_CLOEXEC, kRunHoldDescriptor + 1);
    if (ends[0] >= 0) close(ends[0]);
    if (moved < 0 && ends[1] >= 0) close(ends[1]);
    if (moved < 0 || setenv(kRunHoldVariable, std::to_string(kRunHoldDescriptor).c_str(), 1) != 0)
      unsetenv(kRunHoldVariable);
    return moved;  // the write end stays open, unused, until this program ends
  }();
  return readEnd;
}

// Starts the program with the words as its arguments; gives 0 or the error that
// kept it from starting. `inputFd`, `outputFd` and `errorFd` (or -1) become its
// standard input, output and error.
int Spawn(pid_t& child, const std::string& program, const std::vector<std::string>& arguments,
          int inputFd, int outputFd, int errorFd = -1, char* const* environment = environ) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  // The HYP adapter looks for the board's DOS HYPER, never in the file area's directories.
  if (const std::string areas = FileAreaDirectoriesText(); !areas.empty())
    setenv(kFileAreaVariable, areas.c_str(), 1);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  // Nothing of this program's or its caller's reaches the child but the standard three and the
  // run's hold.
  const int hold = RunHoldReadEnd();
  if (hold >= 0) posix_spawn_file_actions_adddup2(&actions, hold, kRunHoldDescriptor);
  posix_spawn_file_actions_addclosefrom_np(&actions, hold >= 0 ? kRunHoldDescriptor + 1 : 3);

  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  if (!kStartupSignals.interruptIgnored) sigaddset(&defaults, SIGINT);
  if (!kStartupSignals.quitIgnored) sigaddset(&defaults, SIGQUIT);
  sigset_t emptyMask;
  sigemptyset(&emptyMask);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &emptyMask);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  const int error =
      posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

// The same, waiting until the program has ended.
int SpawnAndWait(const std::string& program, const std::vector<std::string>& arguments, int inputFd,
                 int outputFd) {
  pid_t child = 0;
  const int error = Spawn(child, program, arguments, inputFd, outputFd);
  if (error == 0) WaitFor(child);
  return error;
}

// While DOSBox runs, a signal that ends the run is passed on to it; the run ends by
// that signal only once DOSBox has ended and its settings folder is removed.
constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP};
volatile sig_atomic_t gCaughtSignal = 0;
volatile pid_t gDosboxChild = 0;

void PassOnToDosbox(int signalNumber) {
  gCaughtSignal = signalNumber;
  if (gDosboxChild > 0) kill(gDosboxChild, signalNumber);
}

// Starts DOSBox and waits for it with the ending signals passed on; gives the start's error.
int SpawnDosboxAndWait(const DosboxLaunch& launch, char* const* environment, int quiet) {
  sigset_t passedOn;
  sigemptyset(&passedOn);
  for (int signalNumber : kPassedOnSignals) sigaddset(&passedOn, signalNumber);
  sigset_t maskBefore;
  sigprocmask(SIG_BLOCK, &passedOn, &maskBefore);
  struct sigaction passOn {};
  passOn.sa_handler = PassOnToDosbox;
  passOn.sa_mask = passedOn;
  struct sigaction before[std::size(kPassedOnSignals)];
  for (std::size_t i = 0; i < std::size(kPassedOnSignals); ++i)
    sigaction(kPassedOnSignals[i], &passOn, &before[i]);
  pid_t child = 0;
  const int error =
      Spawn(child, launch.program, launch.arguments, quiet, quiet, quiet, environment);
  if (error == 0) gDosboxChild = child;
  // A signal that came while blocked is handled now, so it is passed on to DOSBox too.
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  // Waited for without reaping: while the handler may still signal gDosboxChild, that process
  // id stays DOSBox's and cannot be given to another process.
  siginfo_t ended{};
  while (error == 0 && waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
  sigprocmask(SIG_BLOCK, &passedOn, nullptr);
  gDosboxChild = 0;
  if (error == 0) WaitFor(child);
  for (std::size_t i = 0; i < std::size(kPassedOnSignals); ++i)
    sigaction(kPassedOnSignals[i], &before[i], nullptr);
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  return error;
}

[[noreturn]] void StopForStartFailure(int error) {
  RunTimeStop(error == ENOMEM || error == EAGAIN ? RunError::OutOfMemory
                                                 : RunError::IllegalFunctionCall);
}

void RunThroughInterpreter(const std::string& interpreter, const std::string& line) {
  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  const int error = SpawnAndWait(interpreter, {interpreter, "/C", line}, -1, -1);
  ReturnTerminalFromChild();
  PutBackKeySignals(keySignals);
  if (error != 0) StopForStartFailure(error);
}

// The redirection's file opened, -1 when it cannot be.
int OpenRedirection(const Redirection& redirection, int flags) {
  if (redirection.target == RedirectionTarget::Refused) return -1;
  const char* path = redirection.target == RedirectionTarget::NullDevice
                         ? "/dev/null"
                         : redirection.hostPath.c_str();
  return OpenDescriptor(path, flags | O_CLOEXEC, 0666);
}

// The line goes whole to DOSBox's shell, which carries out its redirections.
void RunUnderDosbox(const DosProgram& dosProgram, const DosboxRun& run) {
  const std::string dosbox = FindDosbox();
  if (dosbox.empty()) {
    ReportToUser(DosboxNeededMessage(dosProgram.dosName));
    return;
  }
  DosboxLaunch launch;
  const DosboxProblem problem = PrepareDosbox(dosbox, run, launch);
  if (problem == DosboxProblem::NoFolder) StopForHostError(errno);
  if (problem != DosboxProblem::None) {
    ReportToUser(dosProgram.dosName + ": this line cannot be given to DOSBox");
    return;
  }
  std::vector<char*> environment;
  for (std::string& entry : launch.environment) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  const int error = RunWithinWriteBounds(DosboxWriteBounds(run, launch), [&] {
    return SpawnDosboxAndWait(launch, environment.data(), quiet);
  });
  if (quiet >= 0) close(quiet);
  PutBackKeySignals(keySignals);
  FinishDosbox(launch);  // the exit code, like every program's, is not looked at
  // DOSBox is gone: the signal now ends the run, its own handling putting the terminal back.
  if (const int signalNumber = gCaughtSignal; signalNumber != 0) {
    gCaughtSignal = 0;
    std::raise(signalNumber);
  }
  ReturnTerminalFromChild();
  if (error == ENOMEM || error == EAGAIN) StopForStartFailure(error);
  if (error != 0) ReportToUser("Bad command or file name");
}

// The redirections opened as DOS opens them, then the program run, or "Bad command or file
// name" when there is none.
void RunHostProgram(const CommandPlan& plan) {
  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  int inputFd = -1;
  int outputFd = -1;
  int error = 0;
  const int outputFlags = O_WRONLY | O_CREAT | (plan.appendOutput ? O_APPEND : O_TRUNC);
  if (plan.input.target != RedirectionTarget::None &&
      (inputFd = OpenRedirection(plan.input, O_RDONLY)) < 0) {
    ReportToUser("File not found");
  } else if (plan.output.target != RedirectionTarget::None &&
             (outputFd = OpenRedirection(plan.output, outputFlags)) < 0) {
    ReportToUser("File creation error");
  } else if (plan.kind == ProgramKind::NotFound) {
    ReportToUser("Bad command or file name");
  } else {
    std::vector<std::string> arguments{plan.program};
    arguments.insert(arguments.end(), plan.arguments.begin(), plan.arguments.end());
    error = SpawnAndWait(plan.program, arguments, inputFd, outputFd);
    if (error != 0 && error != ENOMEM && error != EAGAIN) {
      ReportToUser("Bad command or file name");
      error = 0;
    }
  }
  if (inputFd >= 0) close(inputFd);
  if (outputFd >= 0) close(outputFd);
  ReturnTerminalFromChild();
  PutBackKeySignals(keySignals);
  if (error != 0) StopForStartFailure(error);
}

// The line as this program's own interpreter takes it: no shell ever sees it.
void RunBuiltIn(const std::string& line) {
  const CommandPlan plan = PlanCommand(line, gFirstProgramFolder);
  switch (plan.kind) {
    case ProgramKind::EmptyLine: return;
    case ProgramKind::DosProgram: RunUnderDosbox(plan.dosProgram, plan.dosboxRun); return;
    case ProgramKind::NotFound:
    case ProgramKind::Adapter:
    case ProgramKind::HostProgram: RunHostProgram(plan); return;
  }
}

}  // namespace

void SetFirstProgramFolder(const std::string& folder) { gFirstProgramFolder = folder; }

void RunCommand(const std::string& commandLine) {
  if (commandLine.size() > kLongestCommandLine) RunTimeStop(RunError::IllegalFunctionCall);
  RunHoldReadEnd();  // before any child's environment is taken: it names the hold
  const char* comspec = std::getenv("COMSPEC");
  if (comspec && *comspec) {
    std::string interpreter = comspec;
    if (LooksLikeDosPath(interpreter)) {
      const std::optional<HostPath> host = HostPathOf(interpreter);
      if (!host) RunTimeStop(RunError::IllegalFunctionCall);
      interpreter = host->path;
    }
    if (!IsExecutableFile(interpreter)) RunTimeStop(RunError::IllegalFunctionCall);
    RunThroughInterpreter(interpreter, commandLine);
    return;
  }
  const std::optional<HostPath> commandCom = HostPathOf("\\COMMAND.COM");
  if (commandCom && commandCom->exists && IsExecutableFile(commandCom->path)) {
    RunThroughInterpreter(commandCom->path, commandLine);
    return;
  }
  RunBuiltIn(commandLine);
}

// The DOS interpreter and the built-in one take the line as written: no character a DOS name
// may hold means anything to them.
void RunCommand(const CommandParts& commandLine) { RunCommand(JoinedLine(commandLine)); }

}  // namespace braq
