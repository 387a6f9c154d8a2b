/*
 * Answers what stands at a path through stat, which follows links, and finds programs by walking
 * folders. A bare name goes from FindOnPath through PathFolders and SplitList to FindInFolders,
 * where IsExecutableFile decides. The running program's file comes from the system where it can;
 * otherwise it comes from the name NoteProgramAsStarted stored, so that call must come before
 * RunningProgramFile has to fall back on it.
 */
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files/host_paths.h"

namespace braq {

namespace {

std::string gProgramAsStarted;

bool StatOf(const std::string& path, struct stat& status) {
  return stat(path.c_str(), &status) == 0;
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

}  // namespace

// Linux names the running program's file in /proc; elsewhere it is found from argv[0] as a shell
// would have found it.
std::string RunningProgramFile() {
#if defined(__linux__)
  // readlink adds no terminating zero and cuts a long target without an error, so a completely
  // filled buffer counts as a failure and the search goes on from argv[0].
  std::string exe(PATH_MAX, '\0');
  const ssize_t length = readlink("/proc/self/exe", exe.data(), exe.size());
  if (length > 0 && static_cast<std::size_t>(length) < exe.size()) {
    exe.resize(static_cast<std::size_t>(length));
    return exe;
  }
#endif
  if (gProgramAsStarted.empty()) return {};
  // When FindOnPath finds nothing, realpath fails on the empty path and the result is empty too.
  return ResolvedPath(gProgramAsStarted.find('/') != std::string::npos
                          ? gProgramAsStarted
                          : FindOnPath(gProgramAsStarted));
}

bool IsHostDirectory(const std::string& path) {
  struct stat status {};
  return StatOf(path, status) && S_ISDIR(status.st_mode);
}

bool IsHostRegularFile(const std::string& path) {
  struct stat status {};
  return StatOf(path, status) && S_ISREG(status.st_mode);
}

bool IsExecutableFile(const std::string& path) {
  return IsHostRegularFile(path) && access(path.c_str(), X_OK) == 0;
}

bool IsSameHostDirectory(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  // Device and inode together name one directory. If they match, the second is a directory as
  // well, so only the first is tested.
  return StatOf(a, first) && StatOf(b, second) && S_ISDIR(first.st_mode) &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::vector<std::string> PathFolders() {
  const char* variable = std::getenv("PATH");
  return SplitList(variable ? variable : "/usr/local/bin:/usr/bin:/bin", ':');
}

std::string FindOnPath(const std::string& name) { return FindInFolders(name, PathFolders()); }

std::string FindInFolders(const std::string& name, const std::vector<std::string>& folders) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  for (const std::string& folder : folders) {
    if (IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
  }
  return {};
}

void NoteProgramAsStarted(const char* argv0) { gProgramAsStarted = argv0 != nullptr ? argv0 : ""; }

std::string RunningProgramFolder() {
  const std::string file = RunningProgramFile();
  const std::size_t slash = file.rfind('/');
  return slash == std::string::npos ? std::string() : file.substr(0, slash);
}

}  // namespace braq
