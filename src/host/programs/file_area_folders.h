// The host directories of the file area being run. Strangers' uploads land there, so no
// program of the board is ever taken from one of them.
#pragma once

#include <string>
#include <vector>

namespace braq {

void SetFileAreaDirectories(std::vector<std::string> hostDirectories);

// Whether a folder is one of them, however its path is spelt.
bool IsFileAreaDirectory(const std::string& folder);

// The variable that hands them to a child program (the HYP adapter looks for DOS HYPER), one
// directory a line, and the directories taken back from its text.
inline constexpr const char* kFileAreaVariable = "BRAQ_FILE_AREA_DIRECTORIES";
std::string FileAreaDirectoriesText();
void SetFileAreaDirectoriesFromText(const std::string& text);

}  // namespace braq
