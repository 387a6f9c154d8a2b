#include "jail/jail_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>

#include "host/files/host_paths.h"
#include "host/programs/landlock.h"
#include "jail/capabilities_posix.h"
#include "jail/process_limit_posix.h"
#include "jail/syscall_filter_posix.h"
#include "shared/adapter_call.h"
#include "shared/ending_signals_posix.h"
#include "shared/run_hold.h"
#include "shared/uncaught.h"
#include "shared/verdict.h"

namespace braq {
namespace {

volatile sig_atomic_t gClockRanOut = 0;
int gStartReport = -1;  // in the child: where EndAfterFailedStart writes

void ClockRunsOut(int) {
  gClockRanOut = 1;
  KillToolChild(SIGKILL);
}

// The ruleset of `bounds`: fd -1 where the kernel has no Landlock, -2 (errno) when it cannot be
// made.
Ruleset MakeJailRuleset(const JailBounds& bounds) {
  Ruleset ruleset = MakeRuleset();
  if (ruleset.fd < 0) return ruleset;
  bool made = AllowSystemReads(ruleset);
  for (const std::string& path : bounds.readable) made = made && AllowReading(ruleset, path);
  if (made && !bounds.writableFolder.empty())
    made = AllowEverything(ruleset, bounds.writableFolder);
  if (made) return ruleset;
  const int error = errno;
  CloseRuleset(ruleset);
  errno = error;
  return {-2, 0};
}

// What the child takes from the adapter at the fork.
struct ChildSetup {
  pid_t adapter = 0;
  Ruleset ruleset;
  const JailFilter* filter = nullptr;
  unsigned processes = 0;
  int channel = -1;  // the child's end of the pair the filter's listener goes over; -1: none
  bool execsOnly = false;
};

void Limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

void LimitResources() {
  Limit(RLIMIT_FSIZE, kDescriptionLimit + 1);
  Limit(RLIMIT_CORE, 0);  // a tool killed at the file-size limit would otherwise dump core
  Limit(RLIMIT_CPU, kCpuSeconds);
#ifndef BRAQ_SANITIZED
  // The sanitizers' shadow memory needs far more address space than any decoder.
  Limit(RLIMIT_AS, kAddressSpace);
#endif
}

// The limits, no capability, no new privileges, the ruleset and the filter: 0 or the errno of
// what failed. The filter's listener, if any, goes to `channel`.
int Confine(const ChildSetup& setup) {
  LimitResources();
  if (const int error = DropCapabilities(); error != 0) return error;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  if (setup.ruleset.fd >= 0 && !RestrictToRuleset(setup.ruleset)) return errno;
  const int listener = LoadJailFilter(*setup.filter);
  if (listener == -2) return errno;
  if (listener >= 0) {
    const int error = SendListener(setup.channel, listener) ? 0 : errno;
    close(listener);  // the supervisor's alone: what the child runs never answers for itself
    if (error != 0) return error;
  }
  if (setup.channel >= 0) close(setup.channel);
  return 0;
}

// In the child, before anything of the archive is touched.
void EnterJail(const ChildSetup& setup) {
  // Ends with the adapter however it ends: set first, then looked whether it has ended already.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0) EndAfterFailedStart(errno);
  if (getppid() != setup.adapter) _exit(127);
  if (const int error = Confine(setup); error != 0) EndAfterFailedStart(error);
}

// SIGKILL to each child of this process; false when /proc cannot tell them.
bool KillEveryChild(int& killed) {
  std::vector<pid_t> children;
  const bool listed = ListChildren(children);
  for (const pid_t child : children) kill(child, SIGKILL);
  killed = static_cast<int>(children.size());
  return listed;
}

// The jailed child's descendants, whatever session they made for themselves, came to
// this process (a subreaper) as their parents ended: each is killed and reaped, so that
// none keeps working in the private folder. Linux only, as the jail is.
void EndEveryDescendant() {
  for (;;) {
    int killed = 0;
    const bool listed = KillEveryChild(killed);
    int status = 0;
    const pid_t ended = waitpid(-1, &status, killed > 0 ? 0 : WNOHANG);
    if (ended < 0 && errno == EINTR) continue;
    if (ended < 0 || (ended == 0 && !listed)) return;  // none left, or none to be seen
  }
}

// Until the child has ended, left unreaped: its number (its session's too) is then not given to
// another process, so the kill that follows reaches only what it started. Meanwhile its requests
// for new processes are answered, and it is killed once the run that started the adapter ends.
void WaitForChild(pid_t child, int listener, unsigned processes) {
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
  ProcessCount count{0, processes};
  pollfd watched[] = {{ended, POLLIN, 0}, {listener, POLLIN, 0}, {RunHoldDescriptor(), 0, 0}};
  while (ended >= 0) {
    if (poll(watched, 3, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (watched[0].revents != 0) break;
    if (watched[2].revents != 0) {
      KillToolChild(SIGKILL);
      watched[2].fd = -1;
    }
    if ((watched[1].revents & POLLIN) != 0)
      AnswerProcessRequest(listener, count);
    else if (watched[1].revents != 0)
      watched[1].fd = -1;  // no process is left under the filter
  }
  if (ended >= 0) close(ended);
  siginfo_t status{};
  while (waitid(P_PID, static_cast<id_t>(child), &status, WEXITED | WNOWAIT) < 0 &&
         errno == EINTR) {
  }
}

void CloseIfOpen(int fd) {
  if (fd >= 0) close(fd);
}

// Forks the child, waits for it and ends all it left. `report` and `channel`: the adapter's ends.
void RunChild(const ChildSetup& setup, const std::function<int()>& body, const int report[2],
              int channel, JailedEnd& end) {
  // What the child leaves when it ends comes to this process, not to init.
  prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
  HoldSignals();
  gStartReport = report[1];
  // A child that shares the memory writes nothing of it but through system calls, and the
  // adapter waits until it has exec'd or ended; posix_spawn could not jail it.
  pid_t child = -1;
  if (setup.execsOnly)
    child = vfork();  // NOLINT(clang-analyzer-security.insecureAPI.vfork)
  else
    child = fork();
  // NOLINTBEGIN(clang-analyzer-unix.Vfork): system calls alone, as said above
  if (child == 0) {
    close(report[0]);
    if (channel >= 0) close(channel);
    setsid();
    RestoreSignalDefaults();
    EnterJail(setup);
    _exit(ChildExitCodeCatching(body));
  }
  // NOLINTEND(clang-analyzer-unix.Vfork)
  end.startError = child < 0 ? errno : 0;
  if (child > 0) SetToolChild(child);
  ReleaseSignals();
  close(report[1]);
  CloseIfOpen(setup.channel);
  if (child < 0) return;
  const int listener = channel >= 0 ? ReceiveListener(channel) : -1;
  WaitForChild(child, listener, setup.processes);
  SetToolChild(0);
  kill(-child, SIGKILL);  // nothing it started outlives it
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.signalled = WIFSIGNALED(status);
  EndEveryDescendant();
  if (listener >= 0) close(listener);
  int error = 0;
  if (read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error))
    end.startError = error;
  end.timedOut = ArchiveClockRanOut();
}

}  // namespace

bool ListChildren(std::vector<pid_t>& children) {
  children.clear();
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream listed(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t child = 0; listed >> child;) children.push_back(child);
  }
  closedir(tasks);
  return true;
}

void StartArchiveClock(unsigned milliseconds) {
  struct sigaction action {};
  action.sa_handler = ClockRunsOut;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = milliseconds / 1000;
  timer.it_value.tv_usec = static_cast<suseconds_t>(milliseconds % 1000 * 1000);
  if (milliseconds == 0) timer.it_value.tv_usec = 1;  // at once: a zero would be no clock
  setitimer(ITIMER_REAL, &timer, nullptr);
}

bool ArchiveClockRanOut() { return gClockRanOut != 0; }

void EndAfterFailedStart(int error) {
  if (gStartReport >= 0) {
    ssize_t written = write(gStartReport, &error, sizeof error);
    (void)written;  // the child ends either way
  }
  _exit(127);
}

JailedEnd RunJailed(const JailBounds& bounds, const std::function<int()>& body) {
  JailedEnd end;
  if (ArchiveClockRanOut()) {
    end.timedOut = true;
    return end;
  }
  ChildSetup setup;
  setup.adapter = getpid();
  setup.processes = bounds.processes;
  setup.execsOnly = bounds.execsOnly;
  setup.ruleset = MakeJailRuleset(bounds);
  const int rulesetError = errno;
  setup.filter = PreparedJailFilter(bounds.processes);
  int report[2] = {-1, -1};
  int channel[2] = {-1, -1};
  if (setup.ruleset.fd == -2 || setup.filter == nullptr) {
    end.startError = setup.ruleset.fd == -2 ? rulesetError : ENOMEM;
  } else if (pipe2(report, O_CLOEXEC) != 0) {
    end.startError = errno;
  } else if (bounds.processes > 0 &&
             socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, channel) != 0) {
    end.startError = errno;
    close(report[1]);
  } else {
    setup.channel = channel[1];
    RunChild(setup, body, report, channel[0], end);  // closes the child's ends
  }
  CloseIfOpen(report[0]);
  CloseIfOpen(channel[0]);
  CloseRuleset(setup.ruleset);
  end.endAsked = SignalCaught() || RunHoldLost();
  return end;
}

int JailThisProcess(const JailBounds& bounds) {
  ChildSetup setup;
  setup.ruleset = MakeJailRuleset(bounds);
  if (setup.ruleset.fd == -2) return errno;
  setup.filter = PreparedJailFilter(bounds.processes);
  const int error = setup.filter == nullptr ? ENOMEM : Confine(setup);
  CloseRuleset(setup.ruleset);
  return error;
}

std::string FoundProgram(const std::string& name) {
  static std::vector<std::pair<std::string, std::string>> found;
  for (const auto& [known, path] : found)
    if (known == name) return path;
  const std::string path = name.empty() ? name : FindOnPath(name);
  found.emplace_back(name, path.empty() ? path : AbsolutePath(path));
  return found.back().second;
}

bool EndedBySignal(const char* adapter, const std::string& archive, const JailedEnd& end) {
  const int number = end.status - 128;
  // SIGXFSZ: a member past the limit, which the member's own check names.
  if (!end.signalled || end.timedOut || end.endAsked || number == SIGXFSZ) return false;
  // The processor-time limit ends it with SIGKILL when its soft and hard limits are one.
  if (number == SIGXCPU || number == SIGKILL) {
    NoteVerdict(ExtractionVerdict::OverLimit);
    std::fprintf(stderr, "%s: %s: stopped after %u s of processor time; nothing extracted\n",
                 adapter, archive.c_str(), kCpuSeconds);
    return true;
  }
  NoteVerdict(ExtractionVerdict::Damaged);
  std::fprintf(stderr, "%s: %s: the tool was ended by signal %d; nothing extracted\n", adapter,
               archive.c_str(), number);
  return true;
}

JailedEnd RunJailedProgram(const JailedProgram& program) {
  JailedEnd end;
  const std::string found =
      FoundProgram(program.arguments.empty() ? std::string() : program.arguments[0]);
  if (found.empty()) {
    end.startError = ENOENT;
    return end;
  }
  const std::string& path = found;
  std::vector<std::string> arguments = program.arguments;
  std::vector<std::string> environment = program.environment;
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    end.startError = errno;
    return end;
  }
  JailBounds bounds{program.privateFolder, program.readable, kToolProcesses, true};
  bounds.readable.push_back(path);
  end = RunJailed(bounds, [&]() -> int {
    for (int fd : {0, 1, 2})
      if (dup2(null, fd) < 0) EndAfterFailedStart(errno);
    if (chdir(program.directory.c_str()) != 0) EndAfterFailedStart(errno);
    // The standard three alone reach the program, whatever else the adapter holds.
    if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) EndAfterFailedStart(errno);
    execve(path.c_str(), argv.data(), envp.data());
    EndAfterFailedStart(errno);
  });
  close(null);
  return end;
}

}  // namespace braq
