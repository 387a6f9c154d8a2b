// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

RunError RunTimeErrorFromHost(int hostError) { RunTimeStop(RunError::FeatureUnavailable); }
[[noreturn]] void StopForHostError(int hostError, SourceLocation where) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
