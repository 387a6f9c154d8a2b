/*
 * Prepares the POSIX adapter's process before handing back its arguments, and makes paths absolute
 * against the current directory.
 */
#include <unistd.h>

#include <cerrno>

#include "host/files/delivery.h"
#include "shared/adapter_call.h"
#include "shared/ending_signals_posix.h"
#include "shared/run_hold.h"

namespace braq {

std::vector<std::string> AdapterArguments(int argc, char** argv) {
  // Comes first because it closes inherited descriptors, and would close any opened before it.
  TakeRunHold();
  SetDeliveryGuard({HoldSignals, ReleaseSignals, SetPartialFile, RunHoldLost});
  return std::vector<std::string>(argv, argv + argc);
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  // ERANGE means only that the buffer is too small, so it doubles (4096, 8192, ...) until the path
  // fits.
  while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
    buffer.resize(buffer.size() * 2);
  return std::string(buffer.data()) + "/" + path;
}

}  // namespace braq
