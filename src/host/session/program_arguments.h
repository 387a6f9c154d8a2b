// The program's own arguments: the words after its name, as one text.
#pragma once

#include <string>
#include <vector>

namespace braq {

// Noted once at start from what the host gives the program.
void NoteProgramArguments(int argc, char** argv);

// The noted words joined with single blanks, leading blanks removed, a-z upper-cased.
std::string ProgramArgumentsText();

// The same rule on given words (argv[1] on).
std::string JoinProgramArguments(const std::vector<std::string>& words);

}  // namespace braq
