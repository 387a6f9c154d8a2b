// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/board_lock.h"
#include "host/descriptors.h"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

void HoldBoardDirectory() { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
