// The host directories of the file area being run. Strangers' uploads land there, so no
// program of the board is ever taken from one of them.
#pragma once

#include <string>
#include <vector>

namespace braq {

void SetFileAreaDirectories(std::vector<std::string> hostDirectories);

// Whether a folder is one of them, however its path is spelt.
bool IsFileAreaDirectory(const std::string& folder);

}  // namespace braq
