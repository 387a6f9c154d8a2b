#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "host/sandbox.h"

namespace braq {

void ReportMissingSandbox() {
  if (syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION) >= 1)
    return;
  static const char kLine[] =
      "Sandbox unavailable: the kernel has no Landlock; archivers run under resource limits "
      "only\r\n";
  ssize_t written = write(STDERR_FILENO, kLine, sizeof kLine - 1);
  (void)written;  // a line nobody can take changes nothing for the run
}

}  // namespace braq
