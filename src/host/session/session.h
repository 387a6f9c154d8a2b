// Start and end of the program's hold on its host: terminal, signals, arguments.
#pragma once

#include <string_view>

namespace braq {

struct NormalEnd;
struct RunStop;

// Decides the redirection flags, notes the terminal's modes, puts the terminal
// in the program's mode and sets the signal handling. Called once, first.
void StartSession(int argc, char** argv);

// Closes all files and puts the host's settings back; gives the end's exit code. Buffered data
// that cannot be written out ends with the run-time stop instead.
int FinishNormalEnd(const NormalEnd& end, std::string_view programName);

// Writes the report naming the program, waits for a key at the console, puts everything back;
// gives 255.
int FinishRunTimeStop(const RunStop& stop, std::string_view programName);

}  // namespace braq
