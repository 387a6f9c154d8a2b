// Start and end of the program's hold on its host: terminal, signals, arguments.
#pragma once

namespace braq {

struct RunStop;

// Decides the redirection flags, notes the terminal's modes, puts the terminal
// in the program's mode and sets the signal handling. Called once, first.
void StartSession(int argc, char** argv);

// Closes all files and puts the host's settings back; gives the exit code (0).
int FinishNormalEnd();

// Writes the report, waits for a key at the console, puts everything back; gives 255.
int FinishRunTimeStop(const RunStop& stop);

}  // namespace braq
