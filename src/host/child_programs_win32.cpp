// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/child_programs.h"
#include "host/command_words.h"
#include "host/descriptors.h"
#include "host/dos_programs.h"
#include "host/dos_view.h"
#include "host/host_errors.h"
#include "host/host_paths.h"
#include "host/run_end.h"
#include "host/terminal.h"

namespace braq {

void RunCommand(const std::string& commandLine) { RunTimeStop(RunError::FeatureUnavailable); }
void SetFirstProgramFolder(const std::string& folder) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
