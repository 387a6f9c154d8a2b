// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/dos_names.h"
#include "host/dos_programs.h"
#include "host/dos_view.h"
#include "host/host_paths.h"
#include "host/run_end.h"

namespace braq {

std::optional<DosProgram> FindDosProgram(const std::string& word) { RunTimeStop(RunError::FeatureUnavailable); }
DosboxRun BoardRun(const DosProgram& program, const std::string& commandLine) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
