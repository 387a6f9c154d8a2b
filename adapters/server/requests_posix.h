// POSIX only: what an extraction server has in hand. Each archive braq asks for is a request,
// worked on by one worker (the built-in readers' scan, then, for what it leaves, a second worker
// with the tool) and answered as the adapter, run for it alone, would have ended: the same lines,
// the same exit code, the same members.
#pragma once

#include <chrono>
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "harvest/extractors.h"
#include "host/programs/server_protocol.h"
#include "server/workers_posix.h"
#include "shared/adapter_call.h"

namespace braq {

using ServerClock = std::chrono::steady_clock;

struct Request {
  std::uint32_t id = 0;
  AdapterCall call;
  int archive = -1;  // braq's descriptor of it, kept for a second worker
  int lines = -1;    // the memory file of its lines, the workers' and the server's
  ServerClock::time_point deadline;
  bool timedOut = false;
  // After a scan that left members to the tool: what the scan gave, and the names the tool is
  // asked for.
  bool toolPass = false;
  HandOver handOver = HandOver::None;
  int scanResult = 0;
  std::vector<std::string> toolNames;
  std::vector<int> members;  // per asked name: its sealed memory file, or -1
};

struct Server {
  const char* adapter = "";
  ExtractorKind kind = ExtractorKind::Tool;
  WorkerSetup setup;
  std::string root;    // all the server and its workers may write
  unsigned ready = 1;  // idle workers kept ready
  int braq = kServerDescriptor;
  int quiet = -1;               // /dev/null: standard error between requests
  unsigned folders = 0;         // the workers' folders made so far
  bool readyingFailed = false;  // no idle worker could be started: none is tried until a request
  std::list<Worker> workers;
  std::vector<Spawner> spawners;  // none alive: the server forks its workers itself
  std::list<Request> requests;
};

// Starts braq's request for the archive of the descriptor `archive` (now the server's).
void TakeRequest(Server& server, const ExtractionRequest& asked, int archive);

// The channel of a worker that works for a request is readable: its reply, or its end.
void TakeWorkerReply(Server& server, Worker& worker);

// Stops the workers of requests past their time (a tool's worker a little later, since its own
// clock stops its tool first); gives the milliseconds until the next one is due, -1 for none.
int StopLateWork(Server& server);

// Ends every request in flight without an answer: their workers and what those started killed,
// their folders removed.
void DropRequests(Server& server);

// Whether fewer than `ready` idle workers are there or asked for; ReadyOneWorker asks a spawner
// for one more, or starts it when none is left, false when it cannot.
bool IdleWorkersWanted(const Server& server);
bool ReadyOneWorker(Server& server);

// The spawner's channel is readable: the worker it forked joins the idle ones.
void TakeSpawnerEvent(Server& server, Spawner& spawner);

// Kills the worker and waits for its end.
void EndWorker(Worker& worker);

// Removes the workers that have been reaped, with what they left: their tools' processes, their
// folders.
void RemoveEndedWorkers(Server& server);

}  // namespace braq
