// Running other programs: a command line through the command interpreter.
#pragma once

#include <cstddef>
#include <string>

#include "host/programs/command_words.h"

namespace braq {

// POSIX: the run's hold. Every program this one starts gets, as this descriptor and named by this
// variable, the read end of a pipe whose write end only this program holds, so that it hangs up
// once the run has ended, however it ended. Nothing else above the standard three reaches it.
inline constexpr int kRunHoldDescriptor = 3;
inline constexpr const char* kRunHoldVariable = "BRAQ_HOLD_FD";

// The longest line DOS's interpreter takes; a longer one is an "Illegal function call".
constexpr std::size_t kLongestCommandLine = 124;

// Runs the line and returns when it has ended, whatever the outcome. COMSPEC, else
// \COMMAND.COM of the current drive, else the built-in interpreter runs it.
void RunCommand(const std::string& commandLine);

// The same for a line in parts: the words from outside reach the program as written, whatever
// the interpreter would otherwise make of them. The length limit counts the parts as written.
void RunCommand(const CommandParts& commandLine);

// The folder where a program is looked for before PATH (the extractor adapters); empty: none.
// On POSIX only the built-in interpreter looks there; on Windows it leads cmd.exe's PATH.
void SetFirstProgramFolder(const std::string& folder);

}  // namespace braq
