#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

// The wait status once the child has ended (it is reaped).
int Reap(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// What one child's run shares with its wait: the time limit, where its standard error goes.
struct ChildWatch {
  std::optional<int> limitSeconds;
  bool errorsTaken = false;
  int errorPipe = -1;  // the read end while the child's standard error is taken
  ErrorLines errors;
  bool timedOut = false;
};

// The interpreter's own messages go where the program's standard error goes. Standard error
// that cannot take one is no reason to end the run: it goes on without.
void ReportToUser(ChildWatch& watch, const std::string& message) {
  if (watch.errorsTaken) {
    const std::string line = message + "\n";
    TakeErrorBytes(watch.errors, line.data(), line.size());
    return;
  }
  const std::string text = message + "\r\n";
  (void)WriteAll(STDERR_FILENO, text.data(), text.size());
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
// standard input, output and error. A child with a time limit leads a process group of its
// own, so that it can be ended with everything it started.
// `extraFd` (or -1) becomes the descriptor after the run's hold.
int Spawn(pid_t& child, const std::string& program, const std::vector<std::string>& arguments,
          int inputFd, int outputFd, int errorFd, bool ownGroup, char* const* environment = environ,
          int extraFd = -1) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (inputFd >= 0) posix_spawn_file_actions_adddup2(&actions, inputFd, STDIN_FILENO);
  if (outputFd >= 0) posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
  if (errorFd >= 0) posix_spawn_file_actions_adddup2(&actions, errorFd, STDERR_FILENO);
  // Nothing of this program's or its caller's reaches the child but the standard three and the
  // run's hold.
  const int hold = RunHoldReadEnd();
  if (hold >= 0) posix_spawn_file_actions_adddup2(&actions, hold, kRunHoldDescriptor);
  if (extraFd >= 0) posix_spawn_file_actions_adddup2(&actions, extraFd, kRunHoldDescriptor + 1);
  posix_spawn_file_actions_addclosefrom_np(&actions, extraFd >= 0 ? kRunHoldDescriptor + 2
                                                     : hold >= 0  ? kRunHoldDescriptor + 1
                                                                  : 3);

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
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK |
                                            (ownGroup ? POSIX_SPAWN_SETPGROUP : 0));

  const int error =
      posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environment);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

bool HasEnded(pid_t child) {
  siginfo_t ended{};
  // WNOWAIT: until it is reaped, its process id (and group) stays its own.
  return waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         ended.si_pid == child;
}

void WaitUnreaped(pid_t child) {
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

void ReadErrorPipe(ChildWatch& watch, int waitMilliseconds) {
  pollfd wanted{watch.errorPipe, POLLIN, 0};
  if (poll(&wanted, 1, waitMilliseconds) <= 0) return;
  char buffer[4096];
  const ssize_t got = read(watch.errorPipe, buffer, sizeof buffer);
  if (got > 0) {
    TakeErrorBytes(watch.errors, buffer, static_cast<std::size_t>(got));
  } else if (got == 0 || errno != EINTR) {
    close(watch.errorPipe);
    watch.errorPipe = -1;
  }
}

// What is left in the pipe once the child has ended; a program it started and left running
// may hold the pipe open, so nothing more is waited for.
void DrainErrorPipe(ChildWatch& watch) {
  while (watch.errorPipe >= 0) {
    const std::size_t before = watch.errors.kept + watch.errors.dropped;
    ReadErrorPipe(watch, 0);
    if (watch.errorPipe >= 0 && watch.errors.kept + watch.errors.dropped == before) {
      close(watch.errorPipe);
      watch.errorPipe = -1;
    }
  }
}

// Waits until the child has ended or `until` has come, its standard error read meanwhile; gives
// whether it ended. Once the pipe is closed the child's end is looked for at growing intervals.
using Clock = std::chrono::steady_clock;
bool WaitUntil(pid_t child, ChildWatch& watch, std::optional<Clock::time_point> until) {
  int pause = 1;
  for (;;) {
    if (HasEnded(child)) return true;
    int wait = watch.errorPipe >= 0 ? 100 : pause;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
      if (left.count() <= 0) return false;
      wait = std::min<int>(wait, static_cast<int>(left.count()));
    } else if (watch.errorPipe < 0) {
      WaitUnreaped(child);
      return true;
    }
    if (watch.errorPipe >= 0) {
      ReadErrorPipe(watch, wait);
    } else {
      poll(nullptr, 0, wait);
      pause = std::min(pause * 2, 50);
    }
  }
}

// Asked to end first, then killed: the child and every process of its group.
constexpr auto kGraceForTheEnd = std::chrono::seconds(2);

void WaitWithinLimit(pid_t child, ChildWatch& watch) {
  std::optional<Clock::time_point> deadline;
  if (watch.limitSeconds) deadline = Clock::now() + std::chrono::seconds(*watch.limitSeconds);
  if (!WaitUntil(child, watch, deadline)) {
    watch.timedOut = true;
    kill(-child, SIGTERM);
    WaitUntil(child, watch, Clock::now() + kGraceForTheEnd);
    kill(-child, SIGKILL);
    WaitUntil(child, watch, std::nullopt);
  }
  DrainErrorPipe(watch);
}

// A child in a group of its own reads the terminal only as its foreground group; the terminal
// comes back to this program's group when the child has ended.
bool HandTerminalTo(pid_t group) {
  if (isatty(STDIN_FILENO) != 1 || tcgetpgrp(STDIN_FILENO) != getpgrp()) return false;
  tcsetpgrp(STDIN_FILENO, group);
  // Had it tried the terminal before it was its own, it was stopped for that.
  kill(-group, SIGCONT);
  return true;
}

void TakeTerminalBack() {
  // A process of a background group that sets the foreground gets SIGTTOU unless it blocks it.
  sigset_t ttou;
  sigemptyset(&ttou);
  sigaddset(&ttou, SIGTTOU);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ttou, &before);
  tcsetpgrp(STDIN_FILENO, getpgrp());
  sigprocmask(SIG_SETMASK, &before, nullptr);
}

ProgramEnd EndOf(int status, ChildWatch& watch) {
  ProgramEnd end;
  if (watch.timedOut) {
    end.kind = ProgramEndKind::TimedOut;
    end.code = watch.limitSeconds.value_or(0);
  } else if (WIFSIGNALED(status)) {
    end.kind = ProgramEndKind::Signalled;
    end.code = WTERMSIG(status);
  } else {
    end.code = WEXITSTATUS(status);
  }
  end.errorLines = FinishErrorLines(watch.errors);
  return end;
}

// The write end for the child's standard error when it is taken, else -1.
int OpenErrorPipe(ErrorOutput errors, ChildWatch& watch) {
  int ends[2];
  watch.errorsTaken = errors == ErrorOutput::Taken;
  if (!watch.errorsTaken || pipe2(ends, O_CLOEXEC) != 0) return -1;
  watch.errorPipe = ends[0];
  return ends[1];
}

// While DOSBox or a program under the time limit runs, a signal that ends the run is passed on
// to it (to its whole group); the run ends by that signal only once the program has ended, and
// DOSBox's settings folder is removed.
constexpr int kPassedOnSignals[] = {SIGTERM, SIGHUP};
volatile sig_atomic_t gCaughtSignal = 0;
volatile pid_t gPassedOnTo = 0;  // the child, or minus its group

void PassOn(int signalNumber) {
  gCaughtSignal = signalNumber;
  if (gPassedOnTo != 0) kill(gPassedOnTo, signalNumber);
}

// The child is gone: a signal passed on to it now ends the run, its own handling putting the
// terminal back.
void EndByCaughtSignal() {
  if (const int signalNumber = gCaughtSignal; signalNumber != 0) {
    gCaughtSignal = 0;
    std::raise(signalNumber);
  }
}

// What a child starts with: `inputFd`, `outputFd` and `errorFd` (or -1) become its standard
// input, output and error.
struct ChildStart {
  const std::string& program;
  const std::vector<std::string>& arguments;
  int inputFd = -1;
  int outputFd = -1;
  int errorFd = -1;
  char* const* environment = environ;
  bool passOnSignals = false;
};

// Starts the child and waits for its end (`status`), the ending signals passed on where asked
// or where it runs under the time limit; gives the error that kept it from starting.
int StartAndWait(const ChildStart& start, ChildWatch& watch, int& status) {
  const bool limited = watch.limitSeconds.has_value();
  const bool passOn = start.passOnSignals || limited;
  sigset_t passedOn;
  sigemptyset(&passedOn);
  for (int signalNumber : kPassedOnSignals) sigaddset(&passedOn, signalNumber);
  sigset_t maskBefore;
  sigprocmask(SIG_BLOCK, &passedOn, &maskBefore);
  struct sigaction handler {};
  handler.sa_handler = PassOn;
  handler.sa_mask = passedOn;
  struct sigaction before[std::size(kPassedOnSignals)];
  for (std::size_t i = 0; passOn && i < std::size(kPassedOnSignals); ++i)
    sigaction(kPassedOnSignals[i], &handler, &before[i]);
  pid_t child = 0;
  const int error = Spawn(child, start.program, start.arguments, start.inputFd, start.outputFd,
                          start.errorFd, limited, start.environment);
  if (start.errorFd >= 0) close(start.errorFd);
  if (error == 0 && passOn) gPassedOnTo = limited ? -child : child;
  // A signal that came while blocked is handled now, so it is passed on too.
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  const bool handedOver = error == 0 && limited && HandTerminalTo(child);
  // Waited for without reaping: while the handler may still signal it, its process id (and
  // group) stays its own and cannot be given to another process.
  if (error == 0) WaitWithinLimit(child, watch);
  sigprocmask(SIG_BLOCK, &passedOn, nullptr);
  gPassedOnTo = 0;
  if (error == 0) status = Reap(child);
  for (std::size_t i = 0; passOn && i < std::size(kPassedOnSignals); ++i)
    sigaction(kPassedOnSignals[i], &before[i], nullptr);
  sigprocmask(SIG_SETMASK, &maskBefore, nullptr);
  if (handedOver) TakeTerminalBack();
  return error;
}

[[noreturn]] void StopForStartFailure(int error) {
  RunTimeStop(error == ENOMEM || error == EAGAIN ? RunError::OutOfMemory
                                                 : RunError::IllegalFunctionCall);
}

ProgramEnd NotStarted(ChildWatch& watch) {
  return ProgramEnd{ProgramEndKind::NotStarted, 0, FinishErrorLines(watch.errors)};
}

ProgramEnd RunThroughInterpreter(const std::string& interpreter, const std::string& line,
                                 ChildWatch& watch, int errorFd) {
  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  int status = 0;
  const std::vector<std::string> arguments{interpreter, "/C", line};
  ChildStart start{interpreter, arguments};
  start.errorFd = errorFd;
  const int error = StartAndWait(start, watch, status);
  PutBackKeySignals(keySignals);
  EndByCaughtSignal();
  ReturnTerminalFromChild();
  if (error != 0) StopForStartFailure(error);
  return EndOf(status, watch);
}

// The redirection's file opened, -1 when it cannot be.
int OpenRedirection(const Redirection& redirection, int flags) {
  if (redirection.target == RedirectionTarget::Refused) return -1;
  const char* path = redirection.target == RedirectionTarget::NullDevice
                         ? "/dev/null"
                         : redirection.hostPath.c_str();
  return OpenDescriptor(path, flags | O_CLOEXEC, 0666);
}

// The DOS program's own exit code, from DOSBox's run; DOSBox that ended without running it is a
// program not started.
ProgramEnd DosProgramEnd(const DosProgram& dosProgram, int status, int dosExitCode,
                         ChildWatch& watch) {
  const bool exited = !watch.timedOut && WIFEXITED(status);
  if (exited && dosExitCode < 0) {
    ReportToUser(watch, dosProgram.dosName + ": DOSBox ended (code " +
                            std::to_string(WEXITSTATUS(status)) + ") before the program did");
  }
  ProgramEnd end = EndOf(status, watch);
  if (exited) end.code = dosExitCode < 0 ? 0 : dosExitCode;
  if (exited && dosExitCode < 0) end.kind = ProgramEndKind::NotStarted;
  return end;
}

// The line goes whole to DOSBox's shell, which carries out its redirections.
ProgramEnd RunUnderDosbox(const DosProgram& dosProgram, const DosboxRun& run, ChildWatch& watch) {
  const std::string dosbox = FindDosbox();
  if (dosbox.empty()) {
    ReportToUser(watch, DosboxNeededMessage(dosProgram.dosName));
    return NotStarted(watch);
  }
  DosboxLaunch launch;
  const DosboxProblem problem = PrepareDosbox(dosbox, run, launch);
  if (problem == DosboxProblem::NoFolder) StopForHostError(errno);
  if (problem != DosboxProblem::None) {
    ReportToUser(watch, dosProgram.dosName + ": this line cannot be given to DOSBox");
    return NotStarted(watch);
  }
  std::vector<char*> environment;
  for (std::string& entry : launch.environment) environment.push_back(entry.data());
  environment.push_back(nullptr);

  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  int status = 0;
  ChildStart start{launch.program, launch.arguments, quiet, quiet, -1, environment.data(), true};
  // DOSBox's own log on standard error is best discarded.
  start.errorFd = quiet >= 0 ? dup(quiet) : -1;
  const int error = RunWithinWriteBounds(DosboxWriteBounds(run, launch),
                                         [&] { return StartAndWait(start, watch, status); });
  if (quiet >= 0) close(quiet);
  PutBackKeySignals(keySignals);
  const int dosExitCode = FinishDosbox(launch);
  EndByCaughtSignal();
  ReturnTerminalFromChild();
  if (error == ENOMEM || error == EAGAIN) StopForStartFailure(error);
  if (error != 0) {
    ReportToUser(watch, "Bad command or file name");
    return NotStarted(watch);
  }
  return DosProgramEnd(dosProgram, status, dosExitCode, watch);
}

// The redirections opened as DOS opens them, then the program run, or "Bad command or file
// name" when there is none.
ProgramEnd RunHostProgram(const CommandPlan& plan, ChildWatch& watch, int errorFd) {
  const KeySignals keySignals = IgnoreKeySignals();
  LeaveTerminalForChild();
  int inputFd = -1;
  int outputFd = -1;
  int error = 0;
  int status = 0;
  bool started = false;
  const int outputFlags = O_WRONLY | O_CREAT | (plan.appendOutput ? O_APPEND : O_TRUNC);
  if (plan.input.target != RedirectionTarget::None &&
      (inputFd = OpenRedirection(plan.input, O_RDONLY)) < 0) {
    ReportToUser(watch, "File not found");
  } else if (plan.output.target != RedirectionTarget::None &&
             (outputFd = OpenRedirection(plan.output, outputFlags)) < 0) {
    ReportToUser(watch, "File creation error");
  } else if (plan.kind == ProgramKind::NotFound) {
    ReportToUser(watch, "Bad command or file name");
  } else {
    std::vector<std::string> arguments{plan.program};
    arguments.insert(arguments.end(), plan.arguments.begin(), plan.arguments.end());
    ChildStart start{plan.program, arguments, inputFd, outputFd, errorFd};
    error = StartAndWait(start, watch, status);
    errorFd = -1;
    started = error == 0;
    if (error != 0 && error != ENOMEM && error != EAGAIN) {
      ReportToUser(watch, "Bad command or file name");
      error = 0;
    }
  }
  if (inputFd >= 0) close(inputFd);
  if (outputFd >= 0) close(outputFd);
  if (errorFd >= 0) close(errorFd);
  PutBackKeySignals(keySignals);
  EndByCaughtSignal();
  ReturnTerminalFromChild();
  if (error != 0) StopForStartFailure(error);
  return started ? EndOf(status, watch) : NotStarted(watch);
}

// The line as this program's own interpreter takes it: no shell ever sees it.
ProgramEnd RunBuiltIn(const std::string& line, ChildWatch& watch, int errorFd) {
  const CommandPlan plan = PlanCommand(line, gFirstProgramFolder);
  switch (plan.kind) {
    case ProgramKind::EmptyLine: break;
    case ProgramKind::DosProgram:
      if (errorFd >= 0) close(errorFd);
      watch.limitSeconds = ProgramTimeLimit();
      return RunUnderDosbox(plan.dosProgram, plan.dosboxRun, watch);
    case ProgramKind::NotFound:
    case ProgramKind::Adapter:
    case ProgramKind::HostProgram: return RunHostProgram(plan, watch, errorFd);
  }
  if (errorFd >= 0) close(errorFd);
  return ProgramEnd{};
}

// Before any child's environment is taken: it names the hold, and the file area's directories
// for the HYP adapter, which never takes the board's DOS HYPER from one of them.
void PrepareChildEnvironment() {
  RunHoldReadEnd();
  if (const std::string areas = FileAreaDirectoriesText(); !areas.empty())
    setenv(kFileAreaVariable, areas.c_str(), 1);
}

// The interpreter that takes every line instead of the built-in one: COMSPEC as it is set, else
// \COMMAND.COM of the current drive when it is there; empty for none.
struct NamedInterpreter {
  std::string name;
  bool fromComspec = false;
};
NamedInterpreter InterpreterNamed() {
  if (const char* comspec = std::getenv("COMSPEC"); comspec && *comspec) return {comspec, true};
  const std::optional<HostPath> commandCom = HostPathOf("\\COMMAND.COM");
  if (commandCom && commandCom->exists && IsExecutableFile(commandCom->path))
    return {commandCom->path, false};
  return {};
}

// Its program; a COMSPEC that cannot be run stops the run.
std::string CommandInterpreter() {
  const NamedInterpreter named = InterpreterNamed();
  if (!named.fromComspec) return named.name;
  std::string interpreter = named.name;
  if (LooksLikeDosPath(interpreter)) {
    const std::optional<HostPath> host = HostPathOf(interpreter);
    if (!host) RunTimeStop(RunError::IllegalFunctionCall);
    interpreter = host->path;
  }
  if (!IsExecutableFile(interpreter)) RunTimeStop(RunError::IllegalFunctionCall);
  return interpreter;
}

}  // namespace

void SetFirstProgramFolder(const std::string& folder) { gFirstProgramFolder = folder; }

std::optional<AdapterLine> AdapterLineOf(const CommandParts& line) {
  const std::string joined = JoinedLine(line);
  if (joined.size() > kLongestCommandLine || !InterpreterNamed().name.empty()) return std::nullopt;
  const CommandPlan plan = PlanCommand(joined, gFirstProgramFolder);
  const std::size_t archive = ArchiveWordPosition(SplitCommandLine(joined).words);
  if (plan.kind != ProgramKind::Adapter || plan.input.target != RedirectionTarget::None ||
      plan.output.target != RedirectionTarget::NullDevice || plan.appendOutput || archive == 0 ||
      archive > plan.arguments.size())
    return std::nullopt;
  return AdapterLine{plan.program, plan.arguments, archive - 1};
}

int StartServingProgram(const std::string& program, int socket, const std::string& variable,
                        int& child) {
  PrepareChildEnvironment();
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.push_back(*entry);
  environment.push_back(const_cast<char*>(variable.c_str()));
  environment.push_back(nullptr);
  const int quiet = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (quiet < 0) return errno;
  pid_t started = 0;
  const int error =
      Spawn(started, program, {program}, quiet, quiet, quiet, true, environment.data(), socket);
  close(quiet);
  child = started;
  return error;
}

ProgramEnd RunCommand(const std::string& commandLine, const ChildRun& how) {
  if (commandLine.size() > kLongestCommandLine) RunTimeStop(RunError::IllegalFunctionCall);
  PrepareChildEnvironment();
  ChildWatch watch;
  if (how.timeLimited) watch.limitSeconds = ProgramTimeLimit();
  const ErrorOutput errors = how.errors;
  if (const std::string interpreter = CommandInterpreter(); !interpreter.empty())
    return RunThroughInterpreter(interpreter, commandLine, watch, OpenErrorPipe(errors, watch));
  ProgramEnd end = RunBuiltIn(commandLine, watch, OpenErrorPipe(errors, watch));
  if (watch.errorPipe >= 0) close(watch.errorPipe);
  return end;
}

// The DOS interpreter and the built-in one take the line as written: no character a DOS name
// may hold means anything to them.
ProgramEnd RunCommand(const CommandParts& commandLine, const ChildRun& how) {
  return RunCommand(JoinedLine(commandLine), how);
}

}  // namespace braq
