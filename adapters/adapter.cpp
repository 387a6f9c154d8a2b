// The tool runs inside a fresh private folder; only regular files of the asked
// names, found at its top level, ever leave it.
#include "adapter.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_support.h"
#include "host/private_folder.h"
#include "jail.h"
#include "member_file.h"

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

// Moves the regular file `fromName` of the private folder to `to` in the
// current directory. An existing `to` is replaced only if it is a file or a
// link; rename replaces the link itself, never what it points to.
bool Deliver(const char* adapter, int fromFolder, const char* fromName, const std::string& to) {
  if (!MayReplace(adapter, to)) return false;
  mode_t mask = umask(0);
  umask(mask);
  // The member arrives with the modes any new file of the user gets, or not at all.
  if (fchmodat(fromFolder, fromName, 0666 & ~mask, 0) == 0) {
    if (renameat(fromFolder, fromName, AT_FDCWD, to.c_str()) == 0) return true;
    // Across file systems: copied as the built-in readers deliver, through a hidden file.
    if (errno == EXDEV) {
      const int in = openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
      struct stat info {};
      const bool copied =
          in >= 0 && fstat(in, &info) == 0 &&
          DeliverMember(adapter, in, 0, static_cast<std::uint64_t>(info.st_size), to);
      if (in >= 0) close(in);
      return copied;
    }
  }
  std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, to.c_str(), std::strerror(errno));
  return false;
}

struct Member {
  std::string entry;  // its name in the folder; empty: the tool left none
  off_t size = 0;
};

// For each asked name, the first regular file at the top of the folder whose
// name equals it without regard to case.
std::vector<Member> FindMembers(const std::string& folder, const std::vector<std::string>& names) {
  std::vector<Member> members(names.size());
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return members;
  while (dirent* entry = readdir(dir)) {
    for (size_t i = 0; i < names.size(); ++i) {
      struct stat info {};
      if (!members[i].entry.empty() || !SameIgnoringCase(entry->d_name, names[i])) continue;
      if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(info.st_mode))
        continue;
      members[i] = {entry->d_name, info.st_size};
    }
  }
  closedir(dir);
  return members;
}

bool MoveMemberOut(const char* adapter, const std::string& folder, const Member& member,
                   const std::string& name) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool delivered = Deliver(adapter, fd, member.entry.c_str(), name);
  close(fd);
  return delivered;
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
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].entry.empty() || static_cast<std::size_t>(members[i].size) <= kMemberLimit)
      continue;
    std::fprintf(stderr, "%s: %s: %s is larger than %zu bytes; not extracted\n", adapter,
                 call.archive.c_str(), call.names[i].c_str(), kMemberLimit);
    members[i].entry.clear();
    result = 1;
  }
  // The tools' own codes differ even for "member not there": only success is taken from them.
  if (status == 0) {
    for (size_t i = 0; i < members.size(); ++i)
      if (!members[i].entry.empty() &&
          !MoveMemberOut(adapter, workFolder, members[i], call.names[i]))
        result = 1;
    return result;
  }
  // The tool reported a fault: a member it left counts only if it extracts it alone without one.
  for (size_t i = 0; i < members.size(); ++i) {
    if (members[i].entry.empty()) continue;
    Member alone;
    if (call.names.size() > 1) {
      if (!ToolPass(adapter, tool, call, {call.names[i]}, folder, workFolder, status)) return 1;
      alone = FindMembers(workFolder, {call.names[i]})[0];
    }
    if (status == 0 && !alone.entry.empty() &&
        static_cast<std::size_t>(alone.size) <= kMemberLimit) {
      if (!MoveMemberOut(adapter, workFolder, alone, call.names[i])) result = 1;
    } else {
      std::fprintf(stderr, "%s: %s: %s is damaged; not extracted\n", adapter, call.archive.c_str(),
                   call.names[i].c_str());
      result = 1;
    }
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
