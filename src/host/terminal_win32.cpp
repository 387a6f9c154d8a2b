// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/descriptors.h"
#include "host/key_decoder.h"
#include "host/keyboard.h"
#include "host/run_end.h"
#include "host/screen.h"
#include "host/terminal.h"

namespace braq {

// RunTimeStop throws a RunStop, so a call to an operation here leaves by exception with
// FeatureUnavailable (73) and changes no terminal state.
void TakeTerminal() { RunTimeStop(RunError::FeatureUnavailable); }
void EnterProgramMode() { RunTimeStop(RunError::FeatureUnavailable); }
ConsoleFlags TheConsoleFlags() { RunTimeStop(RunError::FeatureUnavailable); }
// No Screen has to exist for the reference: the throw comes first, and [[noreturn]] lets the body
// do without a return statement.
Screen& TheScreen() { RunTimeStop(RunError::FeatureUnavailable); }
void SendToTerminal(const std::string& bytes) { RunTimeStop(RunError::FeatureUnavailable); }
void LeaveTerminalForChild() { RunTimeStop(RunError::FeatureUnavailable); }
void ReturnTerminalFromChild() { RunTimeStop(RunError::FeatureUnavailable); }
void RestoreTerminal() { RunTimeStop(RunError::FeatureUnavailable); }
void RestoreTerminalFromSignal() { RunTimeStop(RunError::FeatureUnavailable); }
// The time limit plays no part; the stop comes at once.
std::string ReadKeyboardBytes(int timeoutMilliseconds) { RunTimeStop(RunError::FeatureUnavailable); }
bool KeyboardInputEnded() { RunTimeStop(RunError::FeatureUnavailable); }
void FlushKeyboardInput() { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
