#include <limits.h>
#include <stdlib.h>

#include <cstring>
#include <set>
#include <vector>

#include "host/console/console.h"
#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/programs/dos_programs.h"
#include "host/programs/file_area_folders.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr const char* kProgramExtensions[] = {"COM", "EXE", "BAT"};

// The names a word stands for, in the order DOS tries them.
std::vector<std::string> CandidateNames(const std::string& word) {
  const std::string name = UpperCase(word);
  const std::size_t dot = name.find('.');
  if (dot == std::string::npos) {
    std::vector<std::string> names;
    for (const char* extension : kProgramExtensions) names.push_back(name + "." + extension);
    return names;
  }
  for (const char* extension : kProgramExtensions) {
    if (name.substr(dot + 1) == extension) return {name};
  }
  return {};
}

// The host directory of a DOS directory, none when the DOS view refuses it or it is not there.
std::optional<std::string> HostDirectory(const std::string& dosDirectory) {
  const std::optional<HostPath> host = HostPathOf(dosDirectory);
  if (!host || !host->exists || !IsHostDirectory(host->path)) return std::nullopt;
  return host->path;
}

std::optional<DosProgram> FindIn(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    const std::optional<std::string> hostName = FindHostName(folder, name);
    if (!hostName) continue;
    const std::string path = HostPathIn(folder, *hostName);
    if (IsHostRegularFile(path)) return DosProgram{path, folder, name};
  }
  return std::nullopt;
}

std::vector<std::string> DosPathFolders() {
  std::vector<std::string> folders;
  if (const char* list = std::getenv("BRAQ_DOS_PATH")) {
    for (const std::string& entry : SplitList(list, ';')) {
      if (std::optional<std::string> folder = HostDirectory(entry)) folders.push_back(*folder);
    }
  }
  return folders;
}

std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The DOS directory DOSBox shows a host folder under: its own DOS path, or the
// root of a drive of its own, added to the run.
std::string DosDirectoryInRun(const std::string& folder, DosboxRun& run) {
  if (std::optional<std::string> directory = DosDirectoryOf(folder)) return *directory;
  const std::string host = ResolvedPath(folder);
  for (const DosboxDrive& drive : run.drives) {
    if (drive.hostFolder == host) return std::string(1, drive.letter) + ":\\";
  }
  for (char letter = 'D'; letter <= 'Y'; ++letter) {
    bool taken = false;
    for (const DosboxDrive& drive : run.drives) taken = taken || drive.letter == letter;
    if (taken) continue;
    run.drives.push_back({letter, host, false});
    return std::string(1, letter) + ":\\";
  }
  return {};  // every letter taken: no start directory, so PrepareDosbox refuses the run
}

// An upload named WCFILE.COM beside the board's WCFILE.EXE would run first: the sysop hears once
// of each program passed over.
void ReportPassedOver(const DosProgram& program) {
  static std::set<std::string> reported;
  const std::string path = ResolvedPath(program.hostPath);
  if (!reported.insert(path).second) return;
  ReportLine(path + ": passed over, a DOS program is never run from a directory of the file area");
}

// The line after its first word, exactly as written.
std::string AfterFirstWord(const std::string& line) {
  std::size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return {};
  while (at < line.size() && std::strchr(" \t<>", line[at]) == nullptr) ++at;
  return line.substr(at);
}

}  // namespace

DosboxRun BoardRun(const DosProgram& program, const std::string& commandLine) {
  DosboxRun run;
  for (const MappedDrive& drive : MappedDrives()) {
    if (drive.letter != 'Z') run.drives.push_back({drive.letter, drive.root, false});
  }
  run.startDirectory = DosDirectoryInRun(".", run);
  std::string programDirectory = DosDirectoryInRun(program.hostFolder, run);
  if (programDirectory.empty()) run.startDirectory.clear();
  if (!programDirectory.empty() && programDirectory.back() != '\\') programDirectory += '\\';
  run.commandLine = programDirectory + program.dosName + AfterFirstWord(commandLine);
  for (const std::string& folder : DosPathFolders()) {
    if (std::optional<std::string> directory = DosDirectoryOf(folder))
      run.searchPath.push_back(*directory);
  }
  run.headless = !DisplayAvailable();
  return run;
}

std::optional<DosProgram> FindDosProgram(const std::string& word) {
  std::vector<std::string> folders;
  std::string name = word;
  if (LooksLikeDosPath(word)) {
    const std::size_t split = word.find_last_of("\\:");
    name = word.substr(split + 1);
    const std::string directory = word.substr(0, split + 1);
    const std::optional<std::string> folder =
        HostDirectory(directory.back() == ':' ? directory + "." : directory);
    if (folder) folders.push_back(*folder);
  } else {
    folders.push_back(".");
    for (const std::string& folder : DosPathFolders()) folders.push_back(folder);
  }
  if (!IsDosName(UpperCase(name))) return std::nullopt;
  const std::vector<std::string> names = CandidateNames(name);
  for (const std::string& folder : folders) {
    std::optional<DosProgram> found = FindIn(folder, names);
    if (!found) continue;
    if (!IsFileAreaDirectory(folder)) return found;
    ReportPassedOver(*found);
  }
  return std::nullopt;
}

// The DOS view stops the run on a host error it meets in a folder (a folder it may not list).
std::optional<DosProgram> FindDosProgramIfReadable(const std::string& word) {
  try {
    return FindDosProgram(word);
  } catch (const RunStop&) {
    return std::nullopt;
  }
}

}  // namespace braq
