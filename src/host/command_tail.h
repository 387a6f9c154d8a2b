// The command line after the program's name.
#pragma once

#include <string>
#include <vector>

namespace braq {

// Noted once at start from the words the host gives the program.
void NoteArguments(int argc, char** argv);

// The noted words joined with single blanks, leading blanks removed, a-z upper-cased.
std::string CommandTail();

// The same rule on given words (argv[1] on).
std::string FormCommandTail(const std::vector<std::string>& words);

}  // namespace braq
