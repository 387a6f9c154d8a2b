// POSIX only: the workers of an extraction server. Each is a process forked from the server, which
// reads no archive itself; it is given one archive and ended once it has answered for it, so that
// no archive is ever read in a process that has read another.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "readers/member_scan.h"

namespace braq {

enum class WorkerMode {
  // The built-in readers: the worker parses the archive itself, jailed as their parsing is (no
  // writes, no process, the limits) before it is given one.
  Scan,
  // The archive's tool, run jailed in the worker's own folder; the worker, which reads nothing of
  // the archive, takes a Landlock layer of its own for it: the system, the tool and that archive
  // to read, that folder alone to write.
  Tool,
};

// What every worker of one server knows from the start.
struct WorkerSetup {
  const char* adapter = "";
  std::string tool;  // the tool's program, empty when there is none
};

struct Worker {
  pid_t pid = -1;
  int channel = -1;  // the server's end of their pair; it hangs up once the worker has ended
  WorkerMode mode = WorkerMode::Scan;
  std::string folder;         // Tool: all it may write, beneath the server's root
  std::uint32_t request = 0;  // the request it works for; 0: none
  bool killed = false;        // done with, or stopped: it only has to be reaped
};

// What the server gives a worker, its archive's descriptor and the memory file for its lines
// beside: the call and the milliseconds left of the archive's time.
struct WorkOrder {
  std::string archive;
  std::vector<std::string> names;
  std::uint32_t millisecondsLeft = 0;
};

// What the worker gives back, the memory files of its members beside: its exit code, the error
// that kept its jail from being made (0: none), what its scan leaves to the tool, and per asked
// name whether one of the memory files is that member's (in the order of the names).
struct WorkReply {
  std::int32_t exitCode = 1;
  std::int32_t startError = 0;
  HandOver handOver = HandOver::None;
  std::vector<bool> held;
};

// Forks a worker; a Tool worker's `folder` must be there. False, with errno, when it cannot be.
bool StartWorker(const WorkerSetup& setup, WorkerMode mode, const std::string& folder,
                 Worker& worker);

// A process forked from the server before its first request, which forks the server's workers
// so that copying the server's pages for each runs beside the server's own work. Each worker it
// forks is the server's child all the same (CLONE_PARENT): reaped, killed and outlived by the
// server as one the server forked itself.
struct Spawner {
  pid_t pid = -1;
  int channel = -1;    // -1: it has ended
  unsigned asked = 0;  // workers asked for and not given yet
};

// False, with errno, when it cannot be started.
bool StartSpawner(const WorkerSetup& setup, Spawner& spawner);

// Asks for one worker of `mode`; a Tool worker's `folder` must be there. False when it cannot.
bool AskForWorker(Spawner& spawner, WorkerMode mode, const std::string& folder);

// The worker the spawner has forked; false when it could not fork one (`worker.folder` is the
// folder asked for, if it said) or has ended (then it is reaped, its channel closed).
bool TakeSpawnedWorker(Spawner& spawner, Worker& worker);

// Ends the spawner and waits for its end.
void EndSpawner(Spawner& spawner);

// False, with errno, when the worker cannot take it.
bool GiveWork(const Worker& worker, const WorkOrder& order, int archive, int lines);

// The worker's reply and its members' descriptors; none when it ended without one or sent
// something else.
std::optional<WorkReply> TakeReply(const Worker& worker, std::vector<int>& members);

// SIGKILL, once.
void KillWorker(Worker& worker);

// Waits until the worker has ended and closes its channel; gives its wait status.
int ReapWorker(Worker& worker);

// Kills and reaps every child of this process that is none of `workers`: what the workers that
// were stopped left (their tools and what those started), which came to the server as their
// subreaper. `sparingOwnSession`: not those in the server's own session, the spawners and the
// workers they have forked and not told of yet (a tool always runs in a session of its own).
void EndOrphans(const std::list<Worker>& workers, bool sparingOwnSession);

}  // namespace braq
