// The harvest's extractor lines, each started ahead of its turn where that can be and finished at
// its turn. On Linux a line that runs a bundled adapter goes to that adapter's extraction server
// (extraction_server.h), which reads up to CommandJobs() archives at once, each in a worker of its
// own; every other line, and every line on Windows, runs at its turn as RunCommand runs it.
#pragma once

#include "host/programs/child_programs.h"
#include "host/programs/command_words.h"

namespace braq {

// How many lines may be in hand at once, the one at its turn among them: BRAQ_JOBS, by default
// the CPUs this process may use; at most kMostCommandJobs. Windows: 1.
int CommandJobs();

constexpr int kMostCommandJobs = 16;

// BRAQ_JOBS's text read: 0 when it is no whole number from 1 up (the default then holds), larger
// ones cut to kMostCommandJobs.
int ReadCommandJobs(const char* text);

// Starts the line ahead of its turn where it can be; FinishCommand takes the lines in the order
// they were started.
void StartCommandAhead(const CommandParts& line);

// The line's program run and ended, as RunCommand gives it: the line started ahead first in turn,
// else the line run now. A served line's members are delivered into the current directory now, by
// braq, as the adapter would have delivered them.
ProgramEnd FinishCommand(const CommandParts& line, const ChildRun& how);

// Ends every line started ahead and not finished: nothing of them is delivered, what they started
// is ended and their folders are removed.
void DropCommandsAhead();

// Stops the run's extraction servers.
void StopCommandServers();

// The lines started ahead dropped when the scope ends, however it ends (ESC, a run-time stop).
struct LinesAheadScope {
  LinesAheadScope() = default;
  LinesAheadScope(const LinesAheadScope&) = delete;
  LinesAheadScope& operator=(const LinesAheadScope&) = delete;
  ~LinesAheadScope() { DropCommandsAhead(); }
};

// The servers stopped when the scope (the run) ends.
struct CommandServersScope {
  CommandServersScope() = default;
  CommandServersScope(const CommandServersScope&) = delete;
  CommandServersScope& operator=(const CommandServersScope&) = delete;
  ~CommandServersScope() { StopCommandServers(); }
};

}  // namespace braq
