#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <thread>

#include "host/programs/landlock.h"
#include "host/programs/write_bounds.h"

namespace braq {

namespace {

// 0 once this thread is bounded (or the kernel has no Landlock), else the error. Only writes
// are handled, so reading and running stay free everywhere.
int BoundThisThread(const WriteBounds& bounds) {
  LandlockScope scope;
  scope.reads = false;
  // A window needs the display's sockets.
  scope.network = !bounds.display;
  scope.abstractSockets = !bounds.display;
  Ruleset ruleset = MakeRuleset(scope);
  if (ruleset.fd == -1) return 0;
  if (ruleset.fd < 0) return errno;
  bool allowed = AllowWritingFiles(ruleset, "/dev/null");
  for (const std::string& folder : bounds.writableFolders)
    allowed = allowed && AllowEverything(ruleset, folder);
  // A window's shared memory and the display's own folder.
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); bounds.display && runtime != nullptr)
    allowed = allowed && AllowEverything(ruleset, runtime);
  if (bounds.display) allowed = allowed && AllowWritingFiles(ruleset, "/dev");
  if (bounds.display && access("/dev/shm", F_OK) == 0)
    allowed = allowed && AllowEverything(ruleset, "/dev/shm");
  int error = allowed ? 0 : errno;
  if (error == 0 && prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) error = errno;
  if (error == 0 && !RestrictToRuleset(ruleset)) error = errno;
  CloseRuleset(ruleset);
  return error;
}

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
