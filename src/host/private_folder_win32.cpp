// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/private_folder.h"
#include "host/run_end.h"

namespace braq {

std::string MakePrivateFolder(const char* prefix) { RunTimeStop(RunError::FeatureUnavailable); }
void RemovePrivateFolder(const std::string& folder) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
