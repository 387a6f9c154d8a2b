// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/host_paths.h"
#include "host/program_arguments.h"
#include "host/run_end.h"

namespace braq {

bool IsHostDirectory(const std::string& path) { RunTimeStop(RunError::FeatureUnavailable); }
bool IsHostRegularFile(const std::string& path) { RunTimeStop(RunError::FeatureUnavailable); }
bool IsExecutableFile(const std::string& path) { RunTimeStop(RunError::FeatureUnavailable); }
std::vector<std::string> PathFolders() { RunTimeStop(RunError::FeatureUnavailable); }
std::string FindOnPath(const std::string& name) { RunTimeStop(RunError::FeatureUnavailable); }
std::string RunningProgramFolder() { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
