#include "host/session/host_errors.h"

namespace braq {

RunError RunTimeErrorFromHost(int hostError) {
  for (const HostErrorEntry& entry : HostErrorTable()) {
    if (entry.hostError == hostError) return entry.runTimeError;
  }
  return RunError::DeviceIoError;  // any other failure of the device (CRC, sector, read fault)
}

void StopForHostError(int hostError, SourceLocation where) {
  RunTimeStop(RunTimeErrorFromHost(hostError), where);
}

}  // namespace braq
