// Extracting with an archiver: the tool runs jailed in a fresh private folder over the archive,
// and only regular files of the asked names, found at the top of its work folder, whole and
// within the member limit, ever leave it.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "shared/adapter_call.h"

namespace braq {

// ARC, ARJ, PAK and ZOO, and what PKUNZIP and LHA cannot read themselves: on POSIX the
// Debian tool of the adapter, on Windows the program the sysop's setting BRAQ_<adapter>_TOOL
// names, else 7-Zip for the formats it reads; without either, one line on stderr and nothing
// extracted. Gives the exit code.
int ExtractWithTool(const char* adapter, const AdapterCall& call);

// POSIX: the program of the adapter's tool as the jail runs it, looked for along PATH once; empty
// when there is none. An extraction server lets its workers read and run it.
std::string ToolProgramPath(const char* adapter);

// The tool each platform chooses for one call.
struct ToolRun {
  std::string label;  // the tool as the lines on stderr name it
  // Its words for the asked `names` of `archive`; `work` is its current directory, where it
  // extracts.
  std::function<std::vector<std::string>(
      const std::string& archive, const std::vector<std::string>& names, const std::string& work)>
      command;
};

// The archive as each platform gives it to a tool whose private folder is `folder`: on POSIX a
// link in that folder, since tools read the folder that holds the archive (arj looks for its
// name there) and the jail lets them read no folder of the board's; on Windows the archive's own
// path. Empty, with LastHostError() set, when it cannot be.
std::string ArchiveForTool(const std::string& folder, const std::string& archive);

// The work both platforms share once the tool is chosen. Gives the exit code.
int ExtractInPrivateFolder(const char* adapter, const ToolRun& tool, const AdapterCall& call);

}  // namespace braq
