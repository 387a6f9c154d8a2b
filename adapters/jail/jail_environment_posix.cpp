/*
 * Builds the list from constants and the private folder alone, never reading the caller's
 * environment.
 */
#include "jail/jail_environment.h"

namespace braq {

std::vector<std::string> JailEnvironment(const std::string& privateFolder) {
  return {"PATH=/usr/bin:/bin",    "LANG=C.UTF-8",           "LC_ALL=C.UTF-8", "TZ=UTC",
          "HOME=" + privateFolder, "TMPDIR=" + privateFolder};
}

}  // namespace braq
