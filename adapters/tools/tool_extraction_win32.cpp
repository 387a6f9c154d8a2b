// The Windows tools: the program the sysop's setting names, else 7-Zip. Each runs in a job of
// its own (jail.h).
#include <windows.h>

#include <cstdio>

#include "host/files/host_paths.h"
#include "host/files/wide_text.h"
#include "shared/names.h"
#include "tools/tool_command.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

struct WindowsTool {
  const char* adapter;
  const char* setting;       // the sysop's command for it
  const char* sevenZipType;  // 7-Zip's name for the format, where 7-Zip reads it
};

// PKUNZIP and LHA come here only for what libarchive cannot read.
const WindowsTool kWindowsTools[] = {
    {"ARC", "BRAQ_ARC_TOOL", nullptr}, {"ARJ", "BRAQ_ARJ_TOOL", "arj"},
    {"PAK", "BRAQ_PAK_TOOL", nullptr}, {"ZOO", "BRAQ_ZOO_TOOL", nullptr},
    {"PKUNZIP", nullptr, "zip"},       {"LHA", nullptr, "lzh"},
};

std::string Variable(const char* name) {
  return Utf8FromWide(EnvironmentVariable(WideFromUtf8(name).c_str()));
}

bool EndsWithIgnoringCase(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// A folder as a full path without a closing backslash, so two names of one folder compare equal.
std::string FullFolder(const std::string& folder) {
  std::string full = AbsolutePath(folder);
  while (full.size() > 3 && (full.back() == '\\' || full.back() == '/')) full.pop_back();
  return full;
}

// A program named without a folder is looked for along PATH only, never in the current
// directory (where the board's uploads may be), not even where PATH names it, as the
// harvest's PATH does.
std::string FindToolProgram(const std::string& program) {
  const std::string here = FullFolder(".");
  std::vector<std::string> folders;
  for (const std::string& folder : PathFolders())
    if (!SameIgnoringCase(FullFolder(folder), here)) folders.push_back(folder);
  const std::string found = FindInFolders(program, folders);
  return found.empty() ? found : AbsolutePath(found);
}

std::string FindSevenZip() {
  std::string found = FindToolProgram("7z.exe");
  for (const char* root : {"ProgramFiles", "ProgramW6432"}) {
    const std::string folder = Variable(root);
    if (found.empty() && !folder.empty() && IsHostRegularFile(folder + "\\7-Zip\\7z.exe"))
      found = folder + "\\7-Zip\\7z.exe";
  }
  if (found.empty() && IsHostRegularFile("C:\\Program Files\\7-Zip\\7z.exe"))
    found = "C:\\Program Files\\7-Zip\\7z.exe";
  return found;
}

// The program the sysop's setting names; false, with the one line that says what is wrong,
// when it names none that can be run.
bool ChooseSetting(const char* adapter, const WindowsTool& tool, const std::string& setting,
                   ToolRun& run) {
  std::string problem;
  const std::vector<std::string> words = ToolSettingCommand(setting, "", "", {}, problem);
  if (words.empty()) {
    std::fprintf(stderr, "%s: %s %s; nothing extracted\n", adapter, tool.setting, problem.c_str());
    return false;
  }
  const std::string program = FindToolProgram(words[0]);
  if (program.empty()) {
    std::fprintf(stderr, "%s: %s names %s, which is not there; nothing extracted\n", adapter,
                 tool.setting, words[0].c_str());
    return false;
  }
  if (EndsWithIgnoringCase(program, ".bat") || EndsWithIgnoringCase(program, ".cmd")) {
    // cmd.exe would read the archive's name again, and "&" in it would start a command.
    std::fprintf(stderr, "%s: %s names a batch file; it must name a program; nothing extracted\n",
                 adapter, tool.setting);
    return false;
  }
  run.label = words[0];
  run.command = [setting, program](const std::string& archive,
                                   const std::vector<std::string>& names, const std::string& work) {
    std::string unused;
    std::vector<std::string> command = ToolSettingCommand(setting, archive, work, names, unused);
    if (!command.empty()) command[0] = program;
    return command;
  };
  return true;
}

// The sysop's setting, else 7-Zip; false, with the one line that says what is needed, when
// neither can be run.
bool ChooseTool(const char* adapter, const WindowsTool& tool, const AdapterCall& call,
                ToolRun& run) {
  const std::string setting = tool.setting != nullptr ? Variable(tool.setting) : std::string();
  if (!setting.empty()) return ChooseSetting(adapter, tool, setting, run);
  if (tool.sevenZipType == nullptr) {
    std::fprintf(stderr,
                 "%s: no tool extracts these archives here: %s must name one, as a command with "
                 "{archive} (and {folder}, {members}); nothing extracted\n",
                 adapter, tool.setting);
    return false;
  }
  const std::string program = FindSevenZip();
  if (program.empty()) {
    std::fprintf(stderr,
                 "%s: %s: 7-Zip (7z.exe) is needed to extract this archive%s%s; "
                 "nothing extracted\n",
                 adapter, call.archive.c_str(),
                 tool.setting != nullptr ? ", or a tool named in " : "",
                 tool.setting != nullptr ? tool.setting : "");
    return false;
  }
  run.label = program;
  run.command = [program, type = std::string(tool.sevenZipType)](
                    const std::string& archive, const std::vector<std::string>& names,
                    const std::string& work) {
    return SevenZipCommand(program, type, archive, work, names);
  };
  return true;
}

}  // namespace

std::string ArchiveForTool(const std::string&, const std::string& archive) { return archive; }

int ExtractWithTool(const char* adapter, const AdapterCall& call) {
  const WindowsTool* tool = AdapterRow(kWindowsTools, adapter);
  if (tool == nullptr) return 2;
  ToolRun run;
  if (!ChooseTool(adapter, *tool, call, run)) return 1;
  return ExtractInPrivateFolder(adapter, run, call);
}

}  // namespace braq
