/*
 * Resolves a line's first word to something that can run. The line is split once; host programs
 * are tried first, and only when none is found is the word tried as a DOS program, which takes the
 * unsplit line. A host program or a complete miss goes on to ProgramPlan, so a NotFound plan still
 * carries its arguments and redirections.
 */
#include "host/files/dos_view.h"
#include "host/files/host_paths.h"
#include "host/programs/command_plan.h"
#include "host/programs/dos_programs.h"

namespace braq {

namespace {

struct FoundProgram {
  ProgramKind kind = ProgramKind::NotFound;
  std::string path;
};

std::string LowerCase(const std::string& text) {
  std::string lower = text;
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return lower;
}

// The program of that name in a folder, as written or else in lower case; empty when none.
std::string ProgramIn(const std::string& folder, const std::string& name) {
  if (IsExecutableFile(folder + "/" + name)) return folder + "/" + name;
  const std::string lower = LowerCase(name);
  // The comparison spares a second look at the same path: "LHA" is tried as LHA, then lha, but
  // "lha" only once.
  if (lower != name && IsExecutableFile(folder + "/" + lower)) return folder + "/" + lower;
  return {};
}

FoundProgram FindHostProgram(const std::string& word, const std::string& adapterFolder) {
  if (LooksLikeDosPath(word)) {
    // A DOS path the DOS view refuses (no such drive, a bad name) names no program.
    const std::optional<HostPath> host = HostPathOf(word);
    if (host && IsExecutableFile(host->path)) return {ProgramKind::HostProgram, host->path};
    return {};
  }
  // A slash in a word that is no DOS path makes it a host path, taken as written without the
  // lower-case try.
  if (word.find('/') != std::string::npos) {
    if (IsExecutableFile(word)) return {ProgramKind::HostProgram, word};
    return {};
  }
  if (!adapterFolder.empty()) {
    if (std::string path = ProgramIn(adapterFolder, word); !path.empty())
      return {ProgramKind::Adapter, path};
  }
  for (const std::string& folder : PathFolders()) {
    if (std::string path = ProgramIn(folder, word); !path.empty())
      return {ProgramKind::HostProgram, path};
  }
  return {};
}

}  // namespace

CommandPlan PlanCommand(const std::string& line, const std::string& adapterFolder) {
  const CommandWords command = SplitCommandLine(line);
  // A line such as "> out.txt" has a redirection but no word; it yields the default plan, without
  // that redirection.
  if (command.words.empty()) return {};
  const FoundProgram found = FindHostProgram(command.words[0], adapterFolder);
  if (found.kind == ProgramKind::NotFound) {
    if (const std::optional<DosProgram> dosProgram = FindDosProgram(command.words[0])) {
      CommandPlan plan;
      plan.kind = ProgramKind::DosProgram;
      plan.program = dosProgram->hostPath;
      plan.dosProgram = *dosProgram;
      plan.dosboxRun = BoardRun(*dosProgram, line);
      return plan;
    }
  }
  return ProgramPlan(found.kind, found.path, command);
}

}  // namespace braq
