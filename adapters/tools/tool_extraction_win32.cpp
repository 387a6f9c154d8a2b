// The tool runs in a job of its own inside a fresh private folder; only regular files of the
// asked names, found at its top level, ever leave it.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "jail/jail.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"
#include "tools/tool_command.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

struct WindowsTool {
  const char* name;
  const char* setting;       // the sysop's command for it
  const char* sevenZipType;  // 7-Zip's name for the format, where 7-Zip reads it
};

// PKUNZIP and LHA come here only for members libarchive cannot decode.
const WindowsTool kWindowsTools[] = {
    {"ARC", "BRAQ_ARC_TOOL", nullptr}, {"ARJ", "BRAQ_ARJ_TOOL", "arj"},
    {"PAK", "BRAQ_PAK_TOOL", nullptr}, {"ZOO", "BRAQ_ZOO_TOOL", nullptr},
    {"PKUNZIP", nullptr, "zip"},       {"LHA", nullptr, "lzh"},
};

std::string Variable(const char* name) {
  return Utf8FromWide(EnvironmentVariable(WideFromUtf8(name).c_str()));
}

bool IsFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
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
// harvest's PATH does: as named, then with ".exe".
std::string FindOnPath(const std::string& program) {
  if (program.find_first_of("\\/:") != std::string::npos)
    return IsFile(program) ? AbsolutePath(program) : std::string();
  const std::string path = Variable("PATH");
  const std::string here = FullFolder(".");
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string folder = path.substr(start, end - start);
    if (!folder.empty() && folder.front() == '"' && folder.back() == '"' && folder.size() >= 2)
      folder = folder.substr(1, folder.size() - 2);
    if (!folder.empty() && !SameIgnoringCase(FullFolder(folder), here)) {
      const std::string base = folder + (folder.back() == '\\' ? "" : "\\") + program;
      if (IsFile(base)) return base;
      if (IsFile(base + ".exe")) return base + ".exe";
    }
    start = end + 1;
  }
  return {};
}

std::string FindSevenZip() {
  std::string found = FindOnPath("7z.exe");
  for (const char* root : {"ProgramFiles", "ProgramW6432"}) {
    const std::string folder = Variable(root);
    if (found.empty() && !folder.empty() && IsFile(folder + "\\7-Zip\\7z.exe"))
      found = folder + "\\7-Zip\\7z.exe";
  }
  if (found.empty() && IsFile("C:\\Program Files\\7-Zip\\7z.exe"))
    found = "C:\\Program Files\\7-Zip\\7z.exe";
  return found;
}

std::vector<std::string> AdapterEnvironment() {
  std::vector<std::string> environment;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
       entry += wcslen(entry) + 1)
    environment.push_back(Utf8FromWide(entry));
  if (block != nullptr) FreeEnvironmentStringsW(block);
  return environment;
}

struct Member {
  HANDLE file = nullptr;
  std::uint64_t size = 0;
};

void CloseMembers(std::vector<Member>& members) {
  for (Member& member : members) {
    if (member.file != nullptr) CloseHandle(member.file);
    member = {};
  }
}

std::vector<Member> FindMembers(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<Member> members(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    members[i].file = static_cast<HANDLE>(OpenMemberFile(folder, names[i]));
    LARGE_INTEGER size{};
    if (members[i].file != nullptr && GetFileSizeEx(members[i].file, &size)) {
      members[i].size = static_cast<std::uint64_t>(size.QuadPart);
    } else if (members[i].file != nullptr) {
      CloseHandle(members[i].file);
      members[i].file = nullptr;
    }
  }
  return members;
}

struct ToolRun {
  const char* adapter;
  const AdapterCall& call;
  std::string label;  // the tool as the lines on stderr name it
  std::vector<std::string> (*command)(const ToolRun&, const std::vector<std::string>& names,
                                      const std::string& folder);
  std::string program;
  std::string setting;
  const char* sevenZipType;
};

std::vector<std::string> SettingCommand(const ToolRun& run, const std::vector<std::string>& names,
                                        const std::string& folder) {
  std::string problem;
  std::vector<std::string> command =
      ToolSettingCommand(run.setting, AbsolutePath(run.call.archive), folder, names, problem);
  if (!command.empty()) command[0] = run.program;
  return command;
}

std::vector<std::string> SevenZip(const ToolRun& run, const std::vector<std::string>& names,
                                  const std::string& folder) {
  return SevenZipCommand(run.program, run.sevenZipType, AbsolutePath(run.call.archive), folder,
                         names);
}

// Runs the tool for `names` in a fresh `work` folder; false, with a line on stderr, when it
// gave nothing to look at.
bool ToolPass(const ToolRun& run, const std::vector<std::string>& names, const std::string& work,
              int& status) {
  RemoveWorkFolder(work);
  if (!CreateDirectoryW(WideFromUtf8(work).c_str(), nullptr)) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", run.adapter,
                 WindowsErrorText(GetLastError()).c_str());
    return false;
  }
  const JailedEnd end =
      RunJailedProgram(nullptr, work, run.command(run, names, work), AdapterEnvironment());
  status = end.status;
  if (end.timedOut) {
    std::fprintf(stderr, "%s: %s: stopped after %u s; nothing extracted\n", run.adapter,
                 run.call.archive.c_str(), kWallSeconds);
    return false;
  }
  if (end.startError != 0 || end.status < 0) {
    std::fprintf(stderr, "%s: cannot run %s: %s\n", run.adapter, run.label.c_str(),
                 WindowsErrorText(static_cast<DWORD>(end.startError)).c_str());
    return false;
  }
  return true;
}

// The tool works one level down, so a member that climbs one ".." still lands inside.
int ExtractInFolder(const ToolRun& run, const std::string& folder) {
  const AdapterCall& call = run.call;
  const std::string work = folder + "\\x";
  int status = 0;
  if (!ToolPass(run, call.names, work, status)) return 1;
  std::vector<Member> members = FindMembers(work, call.names);
  int result = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].file == nullptr ||
        WithinMemberLimit(run.adapter, call.archive, call.names[i], members[i].size))
      continue;
    CloseHandle(members[i].file);
    members[i] = {};
    result = 1;
  }
  // The tools' own codes differ even for "member not there": only success is taken from them.
  if (status == 0) {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].file != nullptr &&
          !DeliverFromFile(run.adapter, members[i].file, 0, members[i].size, call.names[i]))
        result = 1;
    CloseMembers(members);
    return result;
  }
  // The tool reported a fault: a member it left counts only if it extracts it alone without one.
  std::vector<bool> left;
  for (const Member& member : members) left.push_back(member.file != nullptr);
  CloseMembers(members);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!left[i]) continue;
    std::vector<Member> alone(1);
    if (call.names.size() > 1) {
      if (!ToolPass(run, {call.names[i]}, work, status)) return 1;
      alone = FindMembers(work, {call.names[i]});
    }
    if (status == 0 && alone[0].file != nullptr && alone[0].size <= kDescriptionLimit) {
      if (!DeliverFromFile(run.adapter, alone[0].file, 0, alone[0].size, call.names[i])) result = 1;
    } else {
      std::fprintf(stderr, "%s: %s: %s is damaged; not extracted\n", run.adapter,
                   call.archive.c_str(), call.names[i].c_str());
      result = 1;
    }
    CloseMembers(alone);
  }
  return result;
}

const WindowsTool* FindTool(const char* name) {
  for (const WindowsTool& tool : kWindowsTools)
    if (std::strcmp(tool.name, name) == 0) return &tool;
  return nullptr;
}

// The sysop's setting, else 7-Zip; false, with the one line that says what is needed, when
// neither can be run.
bool ChooseTool(const WindowsTool& tool, ToolRun& run) {
  run.setting = tool.setting != nullptr ? Variable(tool.setting) : std::string();
  if (!run.setting.empty()) {
    std::string problem;
    const std::vector<std::string> words = ToolSettingCommand(run.setting, "", "", {}, problem);
    run.program = words.empty() ? std::string() : FindOnPath(words[0]);
    run.label = words.empty() ? std::string() : words[0];
    if (words.empty()) {
      std::fprintf(stderr, "%s: %s %s; nothing extracted\n", run.adapter, tool.setting,
                   problem.c_str());
    } else if (run.program.empty()) {
      std::fprintf(stderr, "%s: %s names %s, which is not there; nothing extracted\n", run.adapter,
                   tool.setting, words[0].c_str());
    } else if (EndsWithIgnoringCase(run.program, ".bat") ||
               EndsWithIgnoringCase(run.program, ".cmd")) {
      // cmd.exe would read the archive's name again, and "&" in it would start a command.
      std::fprintf(stderr, "%s: %s names a batch file; it must name a program; nothing extracted\n",
                   run.adapter, tool.setting);
      run.program.clear();
    }
    run.command = SettingCommand;
    return !run.program.empty();
  }
  if (tool.sevenZipType != nullptr) {
    run.program = FindSevenZip();
    run.label = run.program;
    run.sevenZipType = tool.sevenZipType;
    run.command = SevenZip;
    if (run.program.empty()) {
      std::fprintf(stderr,
                   "%s: %s: 7-Zip (7z.exe) is needed to extract this archive%s%s; "
                   "nothing extracted\n",
                   run.adapter, run.call.archive.c_str(),
                   tool.setting != nullptr ? ", or a tool named in " : "",
                   tool.setting != nullptr ? tool.setting : "");
    }
    return !run.program.empty();
  }
  std::fprintf(stderr,
               "%s: no tool extracts these archives here: %s must name one, as a command with "
               "{archive} (and {folder}, {members}); nothing extracted\n",
               run.adapter, tool.setting);
  return false;
}

}  // namespace

int ExtractWithWindowsTool(const char* adapter, const AdapterCall& call) {
  const WindowsTool* tool = FindTool(adapter);
  if (tool == nullptr) {
    std::fprintf(stderr, "%s: not an extractor this adapter knows\n", adapter);
    return 2;
  }
  ToolRun run{adapter, call, {}, nullptr, {}, {}, nullptr};
  if (!ChooseTool(*tool, run)) return 1;
  const std::string folder = MakeWorkFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter,
                 WindowsErrorText(GetLastError()).c_str());
    return 1;
  }
  const int result = ExtractInFolder(run, folder);
  RemoveWorkFolder(folder);
  return result;
}

int RunAdapter(const char* name, int argc, char** argv) {
  if (FindTool(name) == nullptr) {
    std::fprintf(stderr, "%s: not an extractor this adapter knows\n", name);
    return 2;
  }
  AdapterCall call;
  int exitCode = 0;
  if (!ReadCall(name, argc, argv, call, exitCode)) return exitCode;
  StartArchiveClock();
  return ExtractWithWindowsTool(name, call);
}

}  // namespace braq
