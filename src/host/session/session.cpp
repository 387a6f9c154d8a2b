#include "host/session/session.h"

#include <chrono>
#include <string>
#include <thread>

#include "host/console/console.h"
#include "host/console/keyboard.h"
#include "host/console/terminal.h"
#include "host/files/open_file.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// The end must come whatever a write on the way fails with.
void WriteLineQuietly(const std::string& text) {
  try {
    ConsoleWriteLine(text);
  } catch (const RunStop&) {
  }
}

void WaitForKeyAtConsole() {
  ConsoleWriteLine("");
  ConsoleWrite("Hit any key to return to system");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  DiscardTypedKeys();
  WaitForAnyKey();
  ConsoleWriteLine("");
}

}  // namespace

int FinishNormalEnd(const NormalEnd& end, std::string_view programName) {
  try {
    CloseAllFiles();
  } catch (const RunStop& stop) {
    // Buffered data that could not be written out is a failure, not a normal end.
    return FinishRunTimeStop(stop, programName);
  }
  RestoreTerminal();
  return static_cast<int>(end.outcome);
}

int FinishRunTimeStop(const RunStop& stop, std::string_view programName) {
  WriteLineQuietly("");
  WriteLineQuietly(RunTimeStopReport(stop, programName));
  try {
    CloseAllFiles();
  } catch (const RunStop& second) {
    WriteLineQuietly(RunTimeStopReport(second, programName));
  }
  const ConsoleFlags flags = TheConsoleFlags();
  if (flags.inputIsConsole && flags.outputIsConsole) {
    try {
      WaitForKeyAtConsole();
    } catch (const RunStop&) {
    }
  }
  RestoreTerminal();
  return static_cast<int>(RunOutcome::RunTimeStopped);
}

}  // namespace braq
