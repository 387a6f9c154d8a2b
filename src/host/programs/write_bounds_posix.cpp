// Landlock is Linux's: on another kernel the start runs unbounded.
#if defined(__linux__)
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "host/programs/write_bounds.h"

namespace braq {

namespace {

#if defined(__linux__)
// Landlock's rights by the ABI that brought them; the system's header may be older than the
// kernel. Only writes are handled, so reading and running stay free everywhere.
constexpr std::uint64_t kWriteFile = 1ULL << 1;
constexpr std::uint64_t kWriteRightsAbi1 = kWriteFile | (((1ULL << 13) - 1) & ~((1ULL << 4) - 1));
constexpr std::uint64_t kRefer = 1ULL << 13;     // ABI 2
constexpr std::uint64_t kTruncate = 1ULL << 14;  // ABI 3
constexpr std::uint64_t kBindAndConnectTcp = 3;  // ABI 4
constexpr std::uint64_t kScopeAbstractUnix = 1;  // ABI 6
constexpr std::uint64_t kScopeSignal = 2;        // ABI 6

struct RulesetAttributes {
  std::uint64_t fs = 0;
  std::uint64_t net = 0;
  std::uint64_t scoped = 0;
};

struct PathBeneath {
  std::uint64_t allowed;
  std::int32_t parent;
} __attribute__((packed));

bool AllowBeneath(int ruleset, const std::string& path, std::uint64_t allowed) {
  PathBeneath rule{allowed, open(path.c_str(), O_PATH | O_CLOEXEC)};
  if (rule.parent < 0) return false;
  const bool added =
      syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  close(rule.parent);
  return added;
}

// 0 once this thread is bounded (or the kernel has no Landlock), else the error.
int BoundThisThread(const WriteBounds& bounds) {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  if (abi < 1) return 0;
  RulesetAttributes attributes;
  attributes.fs = kWriteRightsAbi1 | (abi >= 2 ? kRefer : 0) | (abi >= 3 ? kTruncate : 0);
  if (abi >= 4 && !bounds.display) attributes.net = kBindAndConnectTcp;  // no port is allowed
  if (abi >= 6) attributes.scoped = kScopeSignal | (bounds.display ? 0 : kScopeAbstractUnix);
  const int ruleset =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  if (ruleset < 0) return errno;
  bool allowed = AllowBeneath(ruleset, "/dev/null", kWriteFile);
  for (const std::string& folder : bounds.writableFolders)
    allowed = allowed && AllowBeneath(ruleset, folder, attributes.fs);
  // A window's shared memory and the display's own folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); bounds.display && runtime != nullptr)
    allowed = allowed && AllowBeneath(ruleset, runtime, attributes.fs);
  if (bounds.display) allowed = allowed && AllowBeneath(ruleset, "/dev", kWriteFile);
  if (bounds.display && access("/dev/shm", F_OK) == 0)
    allowed = allowed && AllowBeneath(ruleset, "/dev/shm", attributes.fs);
  int error = allowed ? 0 : errno;
  if (error == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) error = errno;
  if (error == 0 && syscall(SYS_landlock_restrict_self, ruleset, 0) != 0) error = errno;
  close(ruleset);
  return error;
}
#else
int BoundThisThread(const WriteBounds&) { return 0; }
#endif

}  // namespace

int RunWithinWriteBounds(const WriteBounds& bounds, const std::function<int()>& start) {
  sigset_t every;
  sigset_t before;
  sigfillset(&every);
  pthread_sigmask(SIG_BLOCK, &every, &before);
  int result = 0;
  std::exception_ptr failure;
  try {
    std::thread bounded([&] {
      pthread_sigmask(SIG_SETMASK, &before, nullptr);
      try {
        const int error = BoundThisThread(bounds);
        result = error != 0 ? error : start();
      } catch (...) {
        failure = std::current_exception();  // taken up by the caller's thread, never lost here
      }
    });
    bounded.join();
  } catch (const std::system_error& refused) {
    result = refused.code().value();
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace braq
