#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "app/run_sequence.h"
#include "host/run_end.h"
#include "host/session.h"
#include "host/terminal.h"

namespace {

// Before the console exists the report can only go out as plain bytes.
int StopBeforeTheConsole(std::int16_t errorNumber) {
  const std::string report =
      "\r\n" + braq::RunTimeStopReport(braq::RunStop{errorNumber, 0, 0}) + "\r\n";
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  braq::RestoreTerminal();
  return 255;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    braq::StartSession(argc, argv);
  } catch (const braq::RunStop& stop) {
    return StopBeforeTheConsole(stop.errorNumber);
  } catch (const std::bad_alloc&) {
    return StopBeforeTheConsole(7);
  }
  try {
    try {
      braq::RunDriver();
      braq::EndRun();
    } catch (const std::bad_alloc&) {
      braq::RunTimeStop(7);
    } catch (const std::length_error&) {
      braq::RunTimeStop(14);
    } catch (const std::exception&) {
      // Nothing of the program throws anything else; should a library, the run still ends cleanly.
      braq::RunTimeStop(5);
    }
  } catch (const braq::NormalEnd&) {
    return braq::FinishNormalEnd();
  } catch (const braq::RunStop& stop) {
    return braq::FinishRunTimeStop(stop);
  }
  return braq::FinishNormalEnd();
}
