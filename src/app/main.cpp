#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/program_name.h"
#include "app/run_sequence.h"
#include "app/startup.h"
#include "harvest/run_log.h"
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
  return static_cast<int>(braq::RunOutcome::RunTimeStopped);
}

// The run after the session has started; its end, noted in the log, gives the exit code.
int Run() {
  int exitCode = 0;
  try {
    try {
      braq::RunDriver();
      braq::EndRun(braq::RunOutcome::Done);
    } catch (const std::bad_alloc&) {
      braq::RunTimeStop(braq::RunError::OutOfMemory);
    } catch (const std::length_error&) {
      braq::RunTimeStop(braq::RunError::OutOfStringSpace);
    } catch (const std::exception&) {
      // Nothing of the program throws anything else; should a library, the run still ends cleanly.
      braq::RunTimeStop(braq::RunError::IllegalFunctionCall);
    }
  } catch (const braq::NormalEnd& end) {
    exitCode = braq::FinishNormalEnd(end, braq::kProgramName);
  } catch (const braq::RunStop& stop) {
    exitCode = braq::FinishRunTimeStop(stop, braq::kProgramName);
  }
  try {
    braq::NoteRunEnd(exitCode);
  } catch (const std::bad_alloc&) {
    // The end's line is the log's; a run that has ended keeps its exit code without it.
  }
  return exitCode;
}

}  // namespace

// The run's two ends, the normal end and the run-time stop, arrive here by exception
// from whatever depth; nothing else catches them.
int main(int argc, char** argv) {
  if (const std::optional<std::string> text = braq::InformationAsked(argc, argv)) {
    std::fwrite(text->data(), 1, text->size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
  }
  try {
    braq::StartSession(argc, argv);
  } catch (const braq::RunStop& stop) {
    return StopBeforeTheConsole(stop.errorNumber);
  } catch (const std::bad_alloc&) {
    return StopBeforeTheConsole(static_cast<std::int16_t>(braq::RunError::OutOfMemory));
  } catch (const std::exception&) {
    return StopBeforeTheConsole(static_cast<std::int16_t>(braq::RunError::IllegalFunctionCall));
  }
  return Run();
}
