#include "server/requests_posix.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "harvest/description.h"
#include "host/files/descriptors.h"
#include "host/files/local_messages.h"
#include "host/files/private_folder.h"
#include "jail/jail.h"
#include "readers/member_reader.h"
#include "shared/verdict.h"

namespace braq {
namespace {

// A tool's worker stops its tool at the archive's time itself; past this it is stopped.
constexpr auto kToolWorkerGrace = std::chrono::seconds(2);

// The server's own lines of a request go where its workers' went.
class LinesOf {
 public:
  LinesOf(const Server& server, const Request& request) : quiet_(server.quiet) {
    dup2(request.lines, STDERR_FILENO);
  }
  ~LinesOf() { dup2(quiet_, STDERR_FILENO); }
  LinesOf(const LinesOf&) = delete;
  LinesOf& operator=(const LinesOf&) = delete;

 private:
  int quiet_;
};

// Its size fixed and no write to come. (F_SEAL_WRITE would also wait for every page of it to be
// let go of on every CPU; a worker's own mapping could only change its own member, and the worker
// is killed at its reply.)
bool Seal(int fd) {
  return fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_FUTURE_WRITE | F_SEAL_SEAL) ==
         0;
}

// A member a worker kept, sealed so that nothing changes it any more, and within the limit; else
// closed, and -1. Only a memory file can be sealed so.
int SealedMember(int fd) {
  std::int64_t size = 0;
  if (Seal(fd) && FileSizeOf(fd, size) == 0 && size >= 0 &&
      static_cast<std::uint64_t>(size) <= kDescriptionLimit)
    return fd;
  close(fd);
  return -1;
}

std::list<Request>::iterator RequestOf(Server& server, std::uint32_t id) {
  return std::ranges::find_if(server.requests, [id](const Request& r) { return r.id == id; });
}

void CloseRequest(Server& server, std::list<Request>::iterator request) {
  for (int fd : request->members)
    if (fd >= 0) close(fd);
  if (request->archive >= 0) close(request->archive);
  if (request->lines >= 0) close(request->lines);
  server.requests.erase(request);
}

// The answer, then the request is done. Its verdicts are forgotten, so that the next request and
// the workers forked from now on start without them.
void Answer(Server& server, std::list<Request>::iterator request, int exitCode) {
  // A member that does not reach its place is noted as the adapter's own delivery notes it.
  NoteVerdict(ExtractionVerdict::Undelivered);
  const int undelivered = ExitCodeWithVerdicts(std::max(exitCode, 1));
  ForgetVerdicts();
  ExtractionAnswer answer{request->id, exitCode, undelivered, {}};
  Seal(request->lines);
  std::vector<int> descriptors{request->lines};
  for (std::size_t i = 0; i < request->members.size(); ++i) {
    if (request->members[i] < 0) continue;
    answer.members.push_back(request->call.names[i]);
    descriptors.push_back(request->members[i]);
  }
  SendLocalMessage(server.braq, AnswerMessage(answer), descriptors);
  CloseRequest(server, request);
}

void Decline(Server& server, std::list<Request>::iterator request) {
  ForgetVerdicts();
  SendLocalMessage(server.braq, DeclinedMessage(request->id));
  CloseRequest(server, request);
}

// A fresh folder for a Tool worker beneath the server's root; empty when it cannot be made.
std::string NewWorkerFolder(Server& server) {
  const std::string folder = server.root + "/" + std::to_string(++server.folders);
  return mkdir(folder.c_str(), 0700) == 0 ? folder : std::string();
}

Worker* StartNewWorker(Server& server, WorkerMode mode) {
  std::string folder;
  if (mode == WorkerMode::Tool) {
    folder = NewWorkerFolder(server);
    if (folder.empty()) return nullptr;
  }
  Worker worker;
  if (!StartWorker(server.setup, mode, folder, worker)) {
    const int error = errno;
    if (!folder.empty()) rmdir(folder.c_str());
    errno = error;
    return nullptr;
  }
  server.workers.push_back(worker);
  return &server.workers.back();
}

Worker* IdleWorker(Server& server, WorkerMode mode) {
  for (Worker& worker : server.workers)
    if (worker.mode == mode && worker.request == 0 && !worker.killed) return &worker;
  return nullptr;
}

std::uint32_t MillisecondsLeft(const Request& request) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(request.deadline - ServerClock::now());
  return static_cast<std::uint32_t>(std::max<long long>(left.count(), 0));
}

// Gives the request's archive to a worker of `mode` for `names`; false when none takes it.
bool Dispatch(Server& server, Request& request, WorkerMode mode,
              const std::vector<std::string>& names) {
  Worker* worker = IdleWorker(server, mode);
  if (worker == nullptr) worker = StartNewWorker(server, mode);
  if (worker != nullptr &&
      GiveWork(*worker, {request.call.archive, names, MillisecondsLeft(request)}, request.archive,
               request.lines)) {
    worker->request = request.id;
    return true;
  }
  if (worker != nullptr) KillWorker(*worker);
  return false;
}

// The code a tool's worker ended with, as ExtractWithTool's result with its verdicts noted.
int ToolResult(int exitCode) {
  const ExtractionVerdict verdict = VerdictOfExitCode(exitCode);
  if (exitCode == 0 || verdict == ExtractionVerdict::Failed) return exitCode;
  NoteVerdict(verdict);
  return 1;
}

int StatusCode(int status) {
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
}

// A tool's worker that gave no reply (`status` -1: none could be started): the line for it.
void SayStopped(const Server& server, const Request& request, int status) {
  JailedEnd end;
  end.timedOut = request.timedOut;
  if (RanOutOfTime(server.adapter, request.call.archive, end)) return;
  if (status < 0)
    std::fprintf(stderr, "%s: %s: cannot start the tool's worker: %s; nothing extracted\n",
                 server.adapter, request.call.archive.c_str(), HostErrorText(errno).c_str());
  else
    std::fprintf(stderr, "%s: %s: the tool's worker was stopped (code %d); nothing extracted\n",
                 server.adapter, request.call.archive.c_str(), StatusCode(status));
}

// Places the members a worker held for `names` among the request's asked ones; false when one
// of them could not be sealed within the limit.
bool PlaceMembers(Request& request, const std::vector<std::string>& names, const WorkReply& reply,
                  std::vector<int>& members, std::vector<bool>& found) {
  bool placed = true;
  std::size_t next = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!reply.held[i]) continue;
    const int sealed = SealedMember(members[next++]);
    const auto asked = std::ranges::find(request.call.names, names[i]);
    found[i] = true;
    placed = placed && sealed >= 0 && asked != request.call.names.end();
    if (sealed >= 0 && asked == request.call.names.end()) close(sealed);
    if (sealed >= 0 && asked != request.call.names.end())
      request.members[static_cast<std::size_t>(asked - request.call.names.begin())] = sealed;
  }
  members.clear();
  return placed;
}

// The reply, when it holds a word for each name and as many members as it says; nullptr else.
const WorkReply* SoundReply(const std::optional<WorkReply>& reply, std::size_t names,
                            const std::vector<int>& members) {
  if (!reply.has_value()) return nullptr;
  const WorkReply& got = reply.value();
  const bool sound = got.held.size() == names &&
                     static_cast<std::size_t>(std::ranges::count(got.held, true)) == members.size();
  return sound ? &got : nullptr;
}

void FinishTool(Server& server, std::list<Request>::iterator request,
                const std::optional<WorkReply>& reply, std::vector<int>& members, int status) {
  const std::vector<std::string> names =
      request->toolPass ? request->toolNames : request->call.names;
  int result = 1;
  {
    const LinesOf lines(server, *request);
    std::vector<bool> found(names.size(), false);
    if (const WorkReply* sound = SoundReply(reply, names.size(), members)) {
      result = ToolResult(sound->exitCode);
      if (!PlaceMembers(*request, names, *sound, members, found)) result = 1;
    } else {
      SayStopped(server, *request, status);
    }
  }
  CloseDescriptors(members);
  if (request->toolPass && request->handOver != HandOver::Archive)
    result = std::max(request->scanResult, result);
  Answer(server, request, ExitCodeWithVerdicts(result));
}

// As ExtractMembers takes its jailed child's report (member_reader_posix.cpp).
void FinishScan(Server& server, std::list<Request>::iterator request,
                const std::optional<WorkReply>& reply, std::vector<int>& members, int status) {
  const std::vector<std::string>& names = request->call.names;
  const WorkReply* sound = SoundReply(reply, names.size(), members);
  JailedEnd end;
  end.timedOut = request->timedOut;
  end.status = reply.has_value() ? reply.value().exitCode : StatusCode(status);
  end.startError = reply.has_value() ? reply.value().startError : 0;
  std::vector<bool> found(names.size(), false);
  int result = -1;
  {
    const LinesOf lines(server, *request);
    if (ScanEnded(server.adapter, request->call.archive, end, sound != nullptr))
      result = end.status;
  }
  const HandOver handOver = result >= 0 && sound != nullptr ? sound->handOver : HandOver::None;
  if (result >= 0 && sound != nullptr && handOver != HandOver::Archive &&
      !PlaceMembers(*request, names, *sound, members, found))
    result = 1;
  CloseDescriptors(members);
  for (std::size_t i = 0; result >= 0 && handOver != HandOver::None && i < names.size(); ++i)
    if (!found[i]) request->toolNames.push_back(names[i]);
  if (!request->toolNames.empty()) {
    request->toolPass = true;
    request->handOver = handOver;
    request->scanResult = result;
    if (Dispatch(server, *request, WorkerMode::Tool, request->toolNames)) return;
    std::vector<int> none;
    FinishTool(server, request, std::nullopt, none, -1);
    return;
  }
  Answer(server, request, ExitCodeWithVerdicts(result < 0 ? 1 : result));
}

WorkerMode RequestMode(const Server& server) {
  return server.kind == ExtractorKind::Reader ? WorkerMode::Scan : WorkerMode::Tool;
}

void RemoveWorker(Server& server, std::list<Worker>::iterator worker) {
  if (worker->mode == WorkerMode::Tool) {
    const std::string folder = worker->folder;
    server.workers.erase(worker);
    EndOrphans(server.workers, true);
    RemovePrivateFolder(folder);
    return;
  }
  server.workers.erase(worker);
}

}  // namespace

void TakeRequest(Server& server, const ExtractionRequest& asked, int archive) {
  Request request;
  request.id = asked.id;
  request.archive = archive;
  request.lines = memfd_create("lines", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  server.requests.push_back(request);
  const auto taken = std::prev(server.requests.end());
  if (request.lines < 0) return Decline(server, taken);
  std::vector<std::string> words{server.adapter};
  words.insert(words.end(), asked.arguments.begin(), asked.arguments.end());
  int exitCode = 0;
  bool called = false;
  {
    const LinesOf lines(server, *taken);
    called = ReadCall(server.adapter, words, taken->call, exitCode);
  }
  if (!called) return Answer(server, taken, exitCode);
  taken->deadline = ServerClock::now() + std::chrono::seconds(kWallSeconds);
  taken->members.assign(taken->call.names.size(), -1);
  if (!Dispatch(server, *taken, RequestMode(server), taken->call.names)) Decline(server, taken);
}

void TakeWorkerReply(Server& server, Worker& worker) {
  std::vector<int> members;
  const std::optional<WorkReply> reply = TakeReply(worker, members);
  const std::uint32_t id = worker.request;
  worker.request = 0;
  const bool scanned = worker.mode == WorkerMode::Scan;
  KillWorker(worker);  // done with: whatever it would still do, it does not
  // Without a reply the worker has ended, or ends now: its status says how.
  const int status = reply ? 0 : ReapWorker(worker);
  const auto request = RequestOf(server, id);
  if (id == 0 || request == server.requests.end()) return CloseDescriptors(members);
  if (scanned && !request->toolPass)
    FinishScan(server, request, reply, members, status);
  else
    FinishTool(server, request, reply, members, status);
}

int StopLateWork(Server& server) {
  const auto now = ServerClock::now();
  std::chrono::milliseconds next{-1};
  for (Worker& worker : server.workers) {
    if (worker.request == 0) continue;
    const auto request = RequestOf(server, worker.request);
    if (request == server.requests.end()) continue;
    const auto due = request->deadline +
                     (worker.mode == WorkerMode::Tool ? kToolWorkerGrace : ServerClock::duration{});
    if (due <= now) {
      request->timedOut = true;
      KillWorker(worker);  // its channel hangs up, and its request is finished there
      continue;
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(due - now);
    if (next.count() < 0 || left < next) next = left;
  }
  return static_cast<int>(next.count());
}

void DropRequests(Server& server) {
  for (auto worker = server.workers.begin(); worker != server.workers.end();) {
    const auto current = worker++;
    if (current->request == 0) continue;
    EndWorker(*current);
    RemoveWorker(server, current);
  }
  while (!server.requests.empty()) CloseRequest(server, server.requests.begin());
  ForgetVerdicts();
}

bool IdleWorkersWanted(const Server& server) {
  const WorkerMode mode = RequestMode(server);
  const auto idle = std::ranges::count_if(server.workers, [mode](const Worker& worker) {
    return worker.mode == mode && worker.request == 0 && !worker.killed;
  });
  unsigned asked = 0;
  for (const Spawner& spawner : server.spawners) asked += spawner.asked;
  return static_cast<unsigned>(idle) + asked < server.ready;
}

bool ReadyOneWorker(Server& server) {
  const WorkerMode mode = RequestMode(server);
  Spawner* least = nullptr;
  for (Spawner& spawner : server.spawners)
    if (spawner.channel >= 0 && (least == nullptr || spawner.asked < least->asked))
      least = &spawner;
  if (least == nullptr) return StartNewWorker(server, mode) != nullptr;
  const std::string folder = mode == WorkerMode::Tool ? NewWorkerFolder(server) : std::string();
  if (mode == WorkerMode::Tool && folder.empty()) return false;
  if (AskForWorker(*least, mode, folder)) return true;
  if (!folder.empty()) rmdir(folder.c_str());
  EndSpawner(*least);
  return true;  // the next try asks another, or starts the worker itself
}

void TakeSpawnerEvent(Server& server, Spawner& spawner) {
  Worker worker;
  if (TakeSpawnedWorker(spawner, worker)) {
    server.workers.push_back(worker);
    return;
  }
  if (!worker.folder.empty()) rmdir(worker.folder.c_str());
  server.readyingFailed = false;  // tried again at the next idle moment
}

void RemoveEndedWorkers(Server& server) {
  for (auto worker = server.workers.begin(); worker != server.workers.end();) {
    const auto current = worker++;
    if (current->channel < 0) RemoveWorker(server, current);
  }
}

void EndWorker(Worker& worker) {
  KillWorker(worker);
  ReapWorker(worker);
}

}  // namespace braq
