#include "host/session/host_errors.h"

namespace braq {

void StopForHostError(int hostError, SourceLocation where) {
  RunTimeStop(RunTimeErrorFromHost(hostError), where);
}

}  // namespace braq
