// Running other programs: a command line through the command interpreter.
#pragma once

#include <string>

namespace braq {

// Runs the line and returns when it has ended, whatever the outcome. COMSPEC, else
// \COMMAND.COM of the current drive, else the built-in interpreter runs it.
void RunCommand(const std::string& commandLine);

// The folder where the built-in interpreter looks for a program before PATH (the
// extractor adapters); empty: none.
void SetFirstProgramFolder(const std::string& folder);

}  // namespace braq
