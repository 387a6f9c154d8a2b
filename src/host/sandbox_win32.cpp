// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/descriptors.h"
#include "host/run_end.h"
#include "host/sandbox.h"

namespace braq {

void ReportMissingSandbox() { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
