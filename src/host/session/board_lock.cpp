/*
 * Turns a refused hold into a stop, reporting first because RunTimeStop does not return.
 */
#include "host/session/board_lock.h"

#include "host/console/console.h"
#include "host/session/run_end.h"

namespace braq {

void HoldBoardDirectoryOrStop() {
  if (HoldBoardDirectory()) return;
  ReportLine(BoardHeldLine());
  RunTimeStop(RunError::PermissionDenied);
}

}  // namespace braq
