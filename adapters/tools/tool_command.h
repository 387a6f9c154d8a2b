// How a Windows adapter writes a tool's command: the command line CreateProcessW takes (one
// word per argument, so no name in it can become a second argument or a switch), the sysop's
// setting that names a tool, and 7-Zip's extraction.
#pragma once

#include <string>
#include <vector>

namespace braq {

// An argument quoted so that the C runtime's (and CommandLineToArgvW's) splitting gives it back
// as it stands.
std::string QuoteWindowsArgument(const std::string& argument);
// The arguments joined, each quoted.
std::string WindowsCommandLine(const std::vector<std::string>& arguments);
// A command line split by those same rules (backslashes count only before a quote).
std::vector<std::string> SplitWindowsCommandLine(const std::string& line);

// The words of a sysop's tool setting, "PROGRAM ARGUMENT..." as a Windows command line, with
// {archive} and {folder} replaced in each word by the archive's and the work folder's paths and
// a word {members} by the asked names, one word each. Empty, with the reason, when the setting
// names no program or has no {archive}.
std::vector<std::string> ToolSettingCommand(const std::string& setting, const std::string& archive,
                                            const std::string& folder,
                                            const std::vector<std::string>& names,
                                            std::string& problem);

// 7-Zip extracting the asked names of an archive of `type` (7-Zip's name for it) into
// `folder` with their paths, answering yes to every question.
std::vector<std::string> SevenZipCommand(const std::string& program, const std::string& type,
                                         const std::string& archive, const std::string& folder,
                                         const std::vector<std::string>& names);

}  // namespace braq
