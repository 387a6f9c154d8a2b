#include "host/programs/command_plan.h"

#include <optional>

#include "host/files/dos_view.h"

namespace braq {

namespace {

Redirection RedirectionTo(const std::string& name) {
  if (name.empty()) return {};
  if (IsNullDevice(name)) return {RedirectionTarget::NullDevice, {}};
  const std::optional<HostPath> host = HostPathOf(name);
  if (!host) return {RedirectionTarget::Refused, {}};
  return {RedirectionTarget::HostFile, host->path};
}

// Only the archive is a file here: member words stay words, whatever lies in the directory.
// A word the DOS view refuses goes as written: the extractor then finds nothing.
std::string ArgumentOf(const std::string& word, bool isArchive) {
  if (!isArchive) return word;
  const std::optional<HostPath> host = HostPathOf(word);
  if (!host) return word;
  // A bare name is a file of the current directory, whatever its case on the host.
  if (!LooksLikeDosPath(word) && !host->exists) return word;
  return host->path;
}

}  // namespace

CommandPlan ProgramPlan(ProgramKind kind, const std::string& program, const CommandWords& command) {
  CommandPlan plan;
  plan.kind = kind;
  plan.program = program;
  const std::size_t archive = ArchiveWordPosition(command.words);
  for (std::size_t i = 1; i < command.words.size(); ++i)
    plan.arguments.push_back(ArgumentOf(command.words[i], i == archive));
  plan.input = RedirectionTo(command.inputFrom);
  plan.output = RedirectionTo(command.outputTo);
  plan.appendOutput = command.appendOutput && plan.output.target != RedirectionTarget::None;
  return plan;
}

}  // namespace braq
