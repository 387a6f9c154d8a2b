// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/console.h"
#include "host/descriptors.h"
#include "host/run_end.h"
#include "host/screen.h"
#include "host/terminal.h"

namespace braq {

// Stopping here, rather than doing nothing, keeps the program from running on as if the screen had
// been cleared.
void ClearScreen() { RunTimeStop(RunError::FeatureUnavailable); }
void SetTextColour(PcColour foreground) { RunTimeStop(RunError::FeatureUnavailable); }
void SetTextColour(PcColour foreground, PcColour background) { RunTimeStop(RunError::FeatureUnavailable); }
void ConsoleWrite(const std::string& text) { RunTimeStop(RunError::FeatureUnavailable); }
void ConsoleWriteLine(const std::string& text) { RunTimeStop(RunError::FeatureUnavailable); }
// No return statement follows, so this relies on RunTimeStop not coming back; if it did, flowing
// off the end of a function with a result would be undefined behaviour.
std::int16_t CursorRow() { RunTimeStop(RunError::FeatureUnavailable); }
std::int16_t CursorColumn() { RunTimeStop(RunError::FeatureUnavailable); }
void MoveCursor(std::optional<int> row, std::optional<int> column) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
