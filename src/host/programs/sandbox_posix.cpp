// Landlock is Linux's; on another kernel there is no such jail and the line says so.
#if defined(__linux__)
#include <linux/landlock.h>
#include <sys/syscall.h>
#endif
#include <unistd.h>

#include "host/console/console.h"
#include "host/programs/sandbox.h"

namespace braq {

namespace {

bool LandlockAvailable() {
#if defined(__linux__)
  return syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1;
#else
  return false;
#endif
}

}  // namespace

void ReportMissingSandbox() {
  if (LandlockAvailable()) return;
  ReportLine(
      "Sandbox unavailable: the kernel has no Landlock; archivers run under resource limits "
      "only");
}

}  // namespace braq
