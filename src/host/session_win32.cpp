// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/console.h"
#include "host/files.h"
#include "host/keyboard.h"
#include "host/program_arguments.h"
#include "host/run_end.h"
#include "host/session.h"
#include "host/terminal.h"

namespace braq {

void StartSession(int argc, char** argv) { RunTimeStop(RunError::FeatureUnavailable); }
int FinishNormalEnd(std::string_view programName) { RunTimeStop(RunError::FeatureUnavailable); }
int FinishRunTimeStop(const RunStop& stop, std::string_view programName) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
