/*
 * Recognises the pipe that stands for the run and watches it for the run's end. TakeRunHold must
 * come first: it sets gHold, which the other functions read and which stays -1 without a hold.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/programs/child_programs.h"
#include "shared/run_hold.h"

namespace braq {
namespace {

int gHold = -1;

bool HoldPassed() {
  // The variable alone is not enough: the descriptor must also be a pipe open for reading, or an
  // unrelated one with that number could be taken for the hold.
  const char* named = std::getenv(kRunHoldVariable);
  struct stat status {};
  return named != nullptr && named == std::to_string(kRunHoldDescriptor) &&
         fstat(kRunHoldDescriptor, &status) == 0 && S_ISFIFO(status.st_mode) &&
         (fcntl(kRunHoldDescriptor, F_GETFL) & O_ACCMODE) == O_RDONLY;
}

}  // namespace

void TakeRunHold(int alsoKept) {
  const bool passed = HoldPassed();
  // Close-on-exec keeps the hold from programs the adapter starts.
  if (passed && fcntl(kRunHoldDescriptor, F_SETFD, FD_CLOEXEC) == 0) gHold = kRunHoldDescriptor;
  // Fails only on a kernel before Linux 5.9, where braq closed them all the same.
  const unsigned first = gHold >= 0 ? kRunHoldDescriptor + 1 : 3;
  if (alsoKept >= static_cast<int>(first)) {
    const auto kept = static_cast<unsigned>(alsoKept);
    // With first = 3 and alsoKept = 5, this closes 3 to 4 and the next call 6 upwards. When kept
    // equals first, nothing lies below it to close.
    if (kept > first) close_range(first, kept - 1, 0);
    close_range(kept + 1, ~0U, 0);
  } else {
    close_range(first, ~0U, 0);
  }
  if (gHold < 0) return;
  // Set first, then looked whether the run had ended before.
  prctl(PR_SET_PDEATHSIG, SIGHUP, 0, 0, 0);
  // In the other order, a run ending between the check and prctl would go unnoticed.
  if (RunHoldLost()) _exit(1);
}

bool RunHoldLost() {
  if (gHold < 0) return false;
  // A timeout of 0 only looks, without waiting. The pipe hangs up once its last write end is
  // closed.
  pollfd hold{gHold, POLLIN, 0};
  return poll(&hold, 1, 0) > 0 && (hold.revents & (POLLHUP | POLLERR)) != 0;
}

int RunHoldDescriptor() { return gHold; }

}  // namespace braq
