// The tool runs inside a fresh private folder; only regular files of the asked
// names, found at its top level, ever leave it.
#include "tools/tool_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/files/private_folder.h"
#include "jail/jail.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"

extern char** environ;

namespace braq {
namespace {

const Tool kTools[] = {
    {"ARC", "nomarch", {}, PatternStyle::LowerCase, "nomarch"},
    {"ARJ", "arj", {"e", "-p", "-y"}, PatternStyle::CharClasses, "arj"},
    {"PAK", "unar", {"-q", "-f", "-D", "-nr", "-k", "skip"}, PatternStyle::CharClasses, "unar"},
    {"ZOO", "unar", {"-q", "-f", "-D", "-nr", "-k", "skip"}, PatternStyle::CharClasses, "unar"},
};

// Settings of the tools' own that could undo the safe switches (ARJ_SW can switch paths
// back on, UNZIP and UNZIPOPT can let unzip keep "../").
const char* const kToolSettings[] = {"ARJ_SW=", "UNZIP=", "UNZIPOPT="};

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsLetter(char c) { return Lower(c) >= 'a' && Lower(c) <= 'z'; }

std::string Pattern(const std::string& name, PatternStyle style) {
  std::string text;
  switch (style) {
    case PatternStyle::None: return name;
    case PatternStyle::LowerCase:
      for (char c : name) text += Lower(c);
      return text;
    case PatternStyle::CharClasses:
      for (char c : name)
        text += IsLetter(c) ? std::string{'[', Upper(c), Lower(c), ']'} : std::string{c};
      return text;
  }
  return name;
}

// The adapter's environment without them.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const char* setting : kToolSettings)
      dropped = dropped || std::strncmp(*entry, setting, std::strlen(setting)) == 0;
    if (!dropped) environment.emplace_back(*entry);
  }
  return environment;
}

// A member the tool left, held open: the checks and the copy all go through this
// descriptor, never again through its name in the folder the tool could write.
struct Member {
  int fd = -1;  // -1: the tool left none
  std::uint64_t size = 0;
};

void CloseMembers(std::vector<Member>& members) {
  for (Member& member : members) {
    if (member.fd >= 0) close(member.fd);
    member = {};
  }
}

// For each asked name, the first regular file at the top of the folder whose
// name equals it without regard to case.
std::vector<Member> FindMembers(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<Member> members(names.size());
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) return members;
  for (std::size_t i = 0; i < names.size(); ++i) {
    Member& member = members[i];
    struct stat info {};
    member.fd = OpenFolderMember(folderFd, names[i]);
    if (member.fd >= 0 && fstat(member.fd, &info) == 0) {
      member.size = static_cast<std::uint64_t>(info.st_size);
    } else if (member.fd >= 0) {
      close(member.fd);
      member.fd = -1;
    }
  }
  close(folderFd);
  return members;
}

// Copied, as the built-in readers deliver, through a fresh hidden file of the current directory.
bool MoveMemberOut(const char* adapter, const Member& member, const std::string& name) {
  return DeliverMember(adapter, member.fd, 0, member.size, name);
}

const Tool* FindTool(const char* name) {
  for (const Tool& tool : kTools)
    if (std::strcmp(tool.name, name) == 0) return &tool;
  return nullptr;
}

// A fresh, empty folder for the tool to work in; its parent is what the jail lets it write.
bool MakeWorkFolder(const std::string& workFolder) {
  RemovePrivateFolder(workFolder);
  return mkdir(workFolder.c_str(), 0700) == 0;
}

// Runs the tool for `names`; false, with a line on stderr, when it gave nothing to look at.
bool ToolPass(const char* adapter, const Tool& tool, const AdapterCall& call,
              const std::vector<std::string>& names, const std::string& folder,
              const std::string& workFolder, int& status) {
  if (!MakeWorkFolder(workFolder)) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter, std::strerror(errno));
    return false;
  }
  std::vector<std::string> arguments{tool.program};
  for (const char* argument : tool.leadingArguments) arguments.push_back(argument);
  arguments.push_back(AbsolutePath(call.archive));
  for (const std::string& member : names) arguments.push_back(Pattern(member, tool.style));
  const JailedEnd end = RunJailedProgram(folder.c_str(), workFolder, arguments, ToolEnvironment());
  status = end.status;
  if (end.timedOut) {
    std::fprintf(stderr, "%s: %s: stopped after %u s; nothing extracted\n", adapter,
                 call.archive.c_str(), kWallSeconds);
    return false;
  }
  if (end.startError != 0 || end.status < 0) {
    std::fprintf(stderr, "%s: cannot run %s (Debian package %s): %s\n", adapter, tool.program,
                 tool.package, std::strerror(end.startError));
    return false;
  }
  return !SignalCaught();
}

// The tool works one level down, so a member that climbs one ".." still lands inside.
int ExtractInFolder(const char* adapter, const Tool& tool, const AdapterCall& call,
                    const std::string& folder) {
  const std::string workFolder = folder + "/x";
  int status = 0;
  if (!ToolPass(adapter, tool, call, call.names, folder, workFolder, status)) return 1;
  std::vector<Member> members = FindMembers(workFolder, call.names);
  int result = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].fd < 0 || members[i].size <= kDescriptionLimit) continue;
    std::fprintf(stderr, "%s: %s: %s is larger than %zu bytes; not extracted\n", adapter,
                 call.archive.c_str(), call.names[i].c_str(), kDescriptionLimit);
    close(members[i].fd);
    members[i] = {};
    result = 1;
  }
  // The tools' own codes differ even for "member not there": only success is taken from them.
  if (status == 0) {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].fd >= 0 && !MoveMemberOut(adapter, members[i], call.names[i])) result = 1;
    CloseMembers(members);
    return result;
  }
  // The tool reported a fault: a member it left counts only if it extracts it alone without one.
  std::vector<bool> left;
  for (const Member& member : members) left.push_back(member.fd >= 0);
  CloseMembers(members);
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!left[i]) continue;
    std::vector<Member> alone(1);
    if (call.names.size() > 1) {
      if (!ToolPass(adapter, tool, call, {call.names[i]}, folder, workFolder, status)) return 1;
      alone = FindMembers(workFolder, {call.names[i]});
    }
    if (status == 0 && alone[0].fd >= 0 && alone[0].size <= kDescriptionLimit) {
      if (!MoveMemberOut(adapter, alone[0], call.names[i])) result = 1;
    } else {
      std::fprintf(stderr, "%s: %s: %s is damaged; not extracted\n", adapter, call.archive.c_str(),
                   call.names[i].c_str());
      result = 1;
    }
    CloseMembers(alone);
  }
  return result;
}

}  // namespace

int ExtractWithTool(const char* adapter, const Tool& tool, const AdapterCall& call) {
  CatchSignalsAroundTool();
  const std::string folder = MakePrivateFolder("braq-adapter");
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter, std::strerror(errno));
    return 1;
  }
  const int result = ExtractInFolder(adapter, tool, call, folder);
  RemovePrivateFolder(folder);
  ReRaiseCaughtSignal();
  return result;
}

int RunAdapter(const char* name, int argc, char** argv) {
  const Tool* tool = FindTool(name);
  if (tool == nullptr) {
    std::fprintf(stderr, "%s: not an extractor this adapter knows\n", name);
    return 2;
  }
  AdapterCall call;
  int exitCode = 0;
  if (!ReadCall(name, argc, argv, call, exitCode)) return exitCode;
  if (tool->program == nullptr) {
    std::fprintf(stderr, "%s: no Debian tool reads this archive format; nothing extracted\n", name);
    return 1;
  }
  StartArchiveClock();
  return ExtractWithTool(name, *tool, call);
}

}  // namespace braq
