#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/program_name.h"
#include "app/run_sequence.h"
#include "host/console/terminal.h"
#include "host/session/run_end.h"
#include "host/session/session.h"

namespace {

// Before the console exists the report can only go out as plain bytes.
int StopBeforeTheConsole(std::int16_t errorNumber) {
  const std::string report =
      "\r\n" + braq::RunTimeStopReport(braq::RunStop{errorNumber, 0, 0}, braq::kProgramName) +
      "\r\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  braq::RestoreTerminal();
  return 255;
}

}  // namespace

// The run's two ends, the normal end and the run-time stop, arrive here by exception
// from whatever depth; nothing else catches them.
int main(int argc, char** argv) {
  try {
    braq::StartSession(argc, argv);
  } catch (const braq::RunStop& stop) {
    return StopBeforeTheConsole(stop.errorNumber);
  } catch (const std::bad_alloc&) {
    return StopBeforeTheConsole(static_cast<std::int16_t>(braq::RunError::OutOfMemory));
  }
  try {
    try {
      braq::RunDriver();
      braq::EndRun();
    } catch (const std::bad_alloc&) {
      braq::RunTimeStop(braq::RunError::OutOfMemory);
    } catch (const std::length_error&) {
      braq::RunTimeStop(braq::RunError::OutOfStringSpace);
    } catch (const std::exception&) {
      // Nothing of the program throws anything else; should a library, the run still ends cleanly.
      braq::RunTimeStop(braq::RunError::IllegalFunctionCall);
    }
  } catch (const braq::NormalEnd&) {
    return braq::FinishNormalEnd(braq::kProgramName);
  } catch (const braq::RunStop& stop) {
    return braq::FinishRunTimeStop(stop, braq::kProgramName);
  }
  return braq::FinishNormalEnd(braq::kProgramName);
}
