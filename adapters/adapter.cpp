// The tool runs inside a fresh private folder; only regular files of the asked
// names, found at its top level, ever leave it.
#include "adapter.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "adapter_support.h"

extern char** environ;

namespace braq {
namespace {

// How the asked member names are written for a tool, so that it matches
// them case-insensitively and only at the archive's top level.
enum class PatternStyle {
  None,         // no tool runs
  CharClasses,  // arj -p, unar: [Ff][Ii]... against the whole path
  LowerCase,    // nomarch lower-cases every name before it matches
};

struct Tool {
  const char* name;
  const char* switchWord;  // the harvest's switch before the archive
  const char* program;     // nullptr: no Debian tool reads the format
  std::vector<const char*> leadingArguments;
  PatternStyle style;
  const char* package;
};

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

// Settings of the tools' own that could undo the safe switches (ARJ_SW can switch paths back on).
const char* const kToolSettings[] = {"ARJ_SW="};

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

// Runs the tool in `folder` with no terminal, no input and no output; gives
// its exit code, -1 when it could not be started (errno-like code in `error`).
int RunTool(const char* program, std::vector<std::string> arguments, const std::string& folder,
            int& error) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<char*> environment = ToolEnvironment();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none;
  sigemptyset(&none);
  sigset_t handled;
  sigemptyset(&handled);
  for (int number : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&handled, number);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &handled);
  // A session of its own: without a controlling terminal no tool can ask anything.
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t child = 0;
  error = posix_spawnp(&child, program, &actions, &attributes, argv.data(), environment.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (error != 0) return -1;
  SetToolChild(child);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  SetToolChild(0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

// For each asked name, the first regular file at the top of the folder whose
// name equals it without regard to case goes to the current directory.
bool DeliverMembers(const char* adapter, const std::string& folder,
                    const std::vector<std::string>& names) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return false;
  std::vector<std::string> entries;
  if (DIR* dir = fdopendir(dup(fd))) {
    while (dirent* entry = readdir(dir)) entries.push_back(entry->d_name);
    closedir(dir);
  }
  bool ok = true;
  for (const std::string& name : names) {
    for (const std::string& entry : entries) {
      struct stat info {};
      if (!SameIgnoringCase(entry, name)) continue;
      if (fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
        continue;
      ok = Deliver(adapter, fd, entry.c_str(), name) && ok;
      break;
    }
  }
  close(fd);
  return ok;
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

  CatchSignalsAroundTool();
  std::string folder = MakePrivateFolder();
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", name, std::strerror(errno));
    return 1;
  }
  // The tool works one level down, so a member that climbs one ".." still lands inside.
  std::string workFolder = folder + "/x";
  int result = 1;
  if (mkdir(workFolder.c_str(), 0700) == 0) {
    std::vector<std::string> arguments{tool->program};
    for (const char* argument : tool->leadingArguments) arguments.push_back(argument);
    arguments.push_back(AbsolutePath(call.archive));
    for (const std::string& member : call.names) arguments.push_back(Pattern(member, tool->style));
    int error = 0;
    int status = RunTool(tool->program, arguments, workFolder, error);
    if (status < 0)
      std::fprintf(stderr, "%s: cannot run %s (Debian package %s): %s\n", name, tool->program,
                   tool->package, std::strerror(error));
    else if (!SignalCaught() && DeliverMembers(name, workFolder, call.names))
      result = 0;  // the tools' own codes differ even for "member not there": not passed on
  }
  RemoveTree(AT_FDCWD, folder.c_str());
  ReRaiseCaughtSignal();
  return result;
}

}  // namespace braq
