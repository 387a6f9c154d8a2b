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
#include "jail.h"

extern char** environ;

namespace braq {
namespace {

const Tool kTools[] = {
    {"ARC", "E", "nomarch", {}, PatternStyle::LowerCase, "nomarch"},
    {"ARJ", "e", "arj", {"e", "-p", "-y"}, PatternStyle::CharClasses, "arj"},
    {"PAK",
     "E",
     "unar",
     {"-q", "-f", "-D", "-nr", "-k", "skip"},
     PatternStyle::CharClasses,
     "unar"},
    {"ZOO",
     "-extract",
     "unar",
     {"-q", "-f", "-D", "-nr", "-k", "skip"},
     PatternStyle::CharClasses,
     "unar"},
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

std::string MakePrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp != nullptr && *tmp != '\0') ? tmp : "/tmp";
  std::string templ = base + "/braq-adapter-XXXXXX";
  std::vector<char> buffer(templ.begin(), templ.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) == nullptr) return "";
  return buffer.data();
}

// Removes a folder and all it holds without following links; folders that
// an archive left unreadable are opened up first.
void RemoveTree(int parent, const char* name) {
  int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) {
    unlinkat(parent, name, 0);
    return;
  }
  fchmod(fd, 0700);
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return;
  }
  while (dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
      RemoveTree(fd, entry->d_name);
    else
      unlinkat(fd, entry->d_name, 0);
  }
  closedir(dir);
  unlinkat(parent, name, AT_REMOVEDIR);
}

std::vector<char*> ToolEnvironment() {
  std::vector<char*> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const char* setting : kToolSettings)
      dropped = dropped || std::strncmp(*entry, setting, std::strlen(setting)) == 0;
    if (!dropped) environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  return environment;
}

// Runs the tool, jailed to `folder`, in `workFolder` below it with no terminal, no
// input and no output.
JailedEnd RunTool(const char* program, std::vector<std::string> arguments,
                  const std::string& folder, const std::string& workFolder) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> environment = ToolEnvironment();
  const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (null < 0) {
    JailedEnd none;
    none.startError = errno;
    return none;
  }
  JailedEnd end = RunJailed(folder.c_str(), [&]() -> int {
    for (int fd : {0, 1, 2})
      if (dup2(null, fd) < 0) EndAfterFailedStart(errno);
    if (chdir(workFolder.c_str()) != 0) EndAfterFailedStart(errno);
    execvpe(program, argv.data(), environment.data());
    EndAfterFailedStart(errno);
  });
  close(null);
  return end;
}

bool CopyFile(int fromFolder, const char* fromName, const char* to) {
  int in = openat(fromFolder, fromName, O_RDONLY | O_NOFOLLOW);
  if (in < 0) return false;
  int out = open(to, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
  bool ok = out >= 0;
  char buffer[65536];
  ssize_t got = 0;
  while (ok && (got = read(in, buffer, sizeof buffer)) > 0)
    ok = write(out, buffer, static_cast<size_t>(got)) == got;
  ok = ok && got == 0;
  if (out >= 0 && close(out) != 0) ok = false;
  close(in);
  if (!ok && out >= 0) unlink(to);
  return ok;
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
    // Across file systems: a fresh file, created where no link can stand.
    if (errno == EXDEV && (unlink(to.c_str()) == 0 || errno == ENOENT) &&
        CopyFile(fromFolder, fromName, to.c_str()))
      return true;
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

bool DeliverMember(const char* adapter, const std::string& folder, const Member& member,
                   const std::string& name) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  const bool delivered = Deliver(adapter, fd, member.entry.c_str(), name);
  close(fd);
  return delivered;
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr && errno == ERANGE)
    buffer.resize(buffer.size() * 2);
  return std::string(buffer.data()) + "/" + path;
}

const Tool* FindTool(const char* name) {
  for (const Tool& tool : kTools)
    if (std::strcmp(tool.name, name) == 0) return &tool;
  return nullptr;
}

}  // namespace

namespace {

// A fresh, empty folder for the tool to work in; its parent is what the jail lets it write.
bool MakeWorkFolder(const std::string& workFolder) {
  RemoveTree(AT_FDCWD, workFolder.c_str());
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
  const JailedEnd end = RunTool(tool.program, arguments, folder, workFolder);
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
          !DeliverMember(adapter, workFolder, members[i], call.names[i]))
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
      if (!DeliverMember(adapter, workFolder, alone, call.names[i])) result = 1;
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
  std::string folder = MakePrivateFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter, std::strerror(errno));
    return 1;
  }
  const int result = ExtractInFolder(adapter, tool, call, folder);
  RemoveTree(AT_FDCWD, folder.c_str());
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
  if (!ReadCall(name, tool->switchWord, argc, argv, call, exitCode)) return exitCode;
  if (tool->program == nullptr) {
    std::fprintf(stderr, "%s: no Debian tool reads this archive format; nothing extracted\n", name);
    return 1;
  }
  StartArchiveClock();
  return ExtractWithTool(name, *tool, call);
}

}  // namespace braq
