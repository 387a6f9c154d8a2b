// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/dosbox.h"
#include "host/host_paths.h"
#include "host/private_folder.h"
#include "host/run_end.h"

namespace braq {

std::string FindDosbox() { RunTimeStop(RunError::FeatureUnavailable); }
bool DisplayAvailable() { RunTimeStop(RunError::FeatureUnavailable); }
std::string DosboxNeededMessage(const std::string& dosName) { RunTimeStop(RunError::FeatureUnavailable); }
DosboxProblem PrepareDosbox(const std::string& dosbox, const DosboxRun& run, DosboxLaunch& launch) { RunTimeStop(RunError::FeatureUnavailable); }
int FinishDosbox(const DosboxLaunch& launch) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
