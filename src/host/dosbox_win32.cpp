// DOSBox is not used by the Windows program (no DOS program is ever found there), so there
// is never one to start.
#include "host/dosbox.h"

namespace braq {

std::string FindDosbox() { return {}; }

bool DisplayAvailable() { return true; }

std::string DosboxNeededMessage(const std::string& dosName) {
  return dosName + " is a DOS program: braq on Windows does not run DOS programs";
}

DosboxProblem PrepareDosbox(const std::string&, const DosboxRun&, DosboxLaunch& launch) {
  launch = DosboxLaunch{};
  return DosboxProblem::NoFolder;
}

int FinishDosbox(const DosboxLaunch&) { return -1; }

}  // namespace braq
