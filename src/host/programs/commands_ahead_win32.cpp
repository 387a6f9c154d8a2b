#include "host/programs/commands_ahead.h"

namespace braq {

// Every Windows line goes through cmd.exe, one at its turn.
int CommandJobs() { return 1; }

void StartCommandAhead(const CommandParts&) {}

ProgramEnd FinishCommand(const CommandParts& line, const ChildRun& how) {
  return RunCommand(line, how);
}

void DropCommandsAhead() {}

void StopCommandServers() {}

}  // namespace braq
