#include "jail/jail_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/landlock.h>
#include <seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>

#include "shared/ending_signals.h"

namespace braq {
namespace {

// Landlock's rights by the ABI that brought them; the system's header may be older than the kernel.
constexpr std::uint64_t kFsRightsAbi1 = (1ULL << 13) - 1;  // execute ... make symlink
constexpr std::uint64_t kFsRefer = 1ULL << 13;             // ABI 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;          // ABI 3
constexpr std::uint64_t kFsIoctlDevice = 1ULL << 15;       // ABI 5
constexpr std::uint64_t kNetBindAndConnectTcp = 3;         // ABI 4
constexpr std::uint64_t kScopeUnixAndSignal = 3;           // ABI 6
constexpr std::uint64_t kFsReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;

struct RulesetAttributes {
  std::uint64_t fs = 0;
  std::uint64_t net = 0;
  std::uint64_t scoped = 0;
};

struct PathBeneath {
  std::uint64_t allowed;
  std::int32_t parent;
} __attribute__((packed));

volatile sig_atomic_t gClockRanOut = 0;
int gStartReport = -1;  // in the child: where EndAfterFailedStart writes

void ClockRunsOut(int) {
  gClockRanOut = 1;
  KillToolChild(SIGKILL);
}

int LandlockAbi() {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

bool AddPathRule(int ruleset, const char* path, std::uint64_t allowed) {
  PathBeneath rule{allowed, open(path, O_PATH | O_CLOEXEC)};
  if (rule.parent < 0) return false;
  const bool added =
      syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  close(rule.parent);
  return added;
}

// The ruleset the child restricts itself to, -1 where the kernel has no Landlock.
// Fails (-2) only when the kernel has it and the ruleset cannot be made.
int MakeRuleset(const char* writableFolder) {
  const int abi = LandlockAbi();
  if (abi < 1) return -1;
  RulesetAttributes attributes;
  attributes.fs = kFsRightsAbi1 | (abi >= 2 ? kFsRefer : 0) | (abi >= 3 ? kFsTruncate : 0) |
                  (abi >= 5 ? kFsIoctlDevice : 0);
  if (abi >= 4) attributes.net = kNetBindAndConnectTcp;  // no port is allowed
  if (abi >= 6) attributes.scoped = kScopeUnixAndSignal;
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  if (ruleset < 0) return -2;
  // Programs send what they do not want to /dev/null, tools and shells alike.
  bool ok = AddPathRule(ruleset, "/", kFsReadRights) &&
            AddPathRule(ruleset, "/dev/null", LANDLOCK_ACCESS_FS_WRITE_FILE);
  if (ok && writableFolder != nullptr) ok = AddPathRule(ruleset, writableFolder, attributes.fs);
  if (ok) return ruleset;
  close(ruleset);
  return -2;
}

// Sockets are refused whatever the family: Landlock's network rules cover TCP only.
// io_uring could open one past the filter.
scmp_filter_ctx MakeSocketFilter() {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return nullptr;
  if (seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0) != 0 ||
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0) != 0) {
    seccomp_release(filter);
    return nullptr;
  }
  return filter;
}

void Limit(int resource, rlim_t value) {
  const rlimit limit{value, value};
  setrlimit(resource, &limit);
}

// In the child, before anything of the archive is touched.
void EnterJail(int ruleset, scmp_filter_ctx filter) {
  Limit(RLIMIT_FSIZE, kDescriptionLimit + 1);
  Limit(RLIMIT_CORE, 0);  // a tool killed at the file-size limit would otherwise dump core
  Limit(RLIMIT_CPU, kCpuSeconds);
#ifndef BRAQ_SANITIZED
  // The sanitizers' shadow memory needs far more address space than any decoder.
  Limit(RLIMIT_AS, kAddressSpace);
#endif
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) EndAfterFailedStart(errno);
  if (ruleset >= 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0)
    EndAfterFailedStart(errno);
  if (filter != nullptr && seccomp_load(filter) != 0) EndAfterFailedStart(EPERM);
}

// SIGKILL to each child of this process; false when /proc cannot tell them.
bool KillEveryChild(int& killed) {
  killed = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return false;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream children(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t child = 0; children >> child;) {
      kill(child, SIGKILL);
      ++killed;
    }
  }
  closedir(tasks);
  return true;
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

}  // namespace

void StartArchiveClock() {
  struct sigaction action {};
  action.sa_handler = ClockRunsOut;
  sigemptyset(&action.sa_mask);
  sigaction(SIGALRM, &action, nullptr);
  itimerval timer{};
  timer.it_value.tv_sec = kWallSeconds;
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

JailedEnd RunJailed(const char* writableFolder, const std::function<int()>& body) {
  JailedEnd end;
  if (ArchiveClockRanOut()) {
    end.timedOut = true;
    return end;
  }
  const int ruleset = MakeRuleset(writableFolder);
  if (ruleset == -2) {
    end.startError = errno;
    return end;
  }
  scmp_filter_ctx filter = MakeSocketFilter();
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    end.startError = errno;
  } else {
    // What the child leaves when it ends comes to this process, not to init.
    prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0);
    HoldSignals();
    const pid_t child = fork();
    if (child == 0) {
      close(report[0]);
      gStartReport = report[1];
      setsid();
      RestoreSignalDefaults();
      EnterJail(ruleset, filter);
      _exit(body());
    }
    end.startError = child < 0 ? errno : 0;
    if (child > 0) SetToolChild(child);
    ReleaseSignals();
    close(report[1]);
    if (child > 0) {
      // Ended but not yet reaped, its number (its session's too) is not given to another process,
      // so the kill below reaches only what it started.
      siginfo_t ended{};
      while (waitid(P_PID, static_cast<id_t>(child), &ended, WEXITED | WNOWAIT) < 0 &&
             errno == EINTR) {
      }
      SetToolChild(0);
      kill(-child, SIGKILL);  // nothing it started outlives it
      int status = 0;
      while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
      }
      end.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      EndEveryDescendant();
      int error = 0;
      if (read(report[0], &error, sizeof error) == static_cast<ssize_t>(sizeof error))
        end.startError = error;
      end.timedOut = ArchiveClockRanOut();
    }
    close(report[0]);
  }
  if (filter != nullptr) seccomp_release(filter);
  if (ruleset >= 0) close(ruleset);
  end.endAsked = SignalCaught();
  return end;
}

JailedEnd RunJailedProgram(const char* writableFolder, const std::string& directory,
                           std::vector<std::string> arguments,
                           std::vector<std::string> environment) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  JailedEnd end;
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    end.startError = errno;
    return end;
  }
  end = RunJailed(writableFolder, [&]() -> int {
    for (int fd : {0, 1, 2})
      if (dup2(null, fd) < 0) EndAfterFailedStart(errno);
    if (chdir(directory.c_str()) != 0) EndAfterFailedStart(errno);
    execvpe(argv[0], argv.data(), envp.data());
    EndAfterFailedStart(errno);
  });
  close(null);
  return end;
}

}  // namespace braq
