#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

extern char** environ;

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "host/files/local_messages.h"
#include "host/files/private_folder.h"
#include "host/programs/landlock.h"
#include "host/programs/server_protocol.h"
#include "jail/capabilities_posix.h"
#include "jail/jail.h"
#include "jail/syscall_filter_posix.h"
#include "readers/member_reader.h"
#include "server/requests_posix.h"
#include "server/serving.h"
#include "shared/run_hold.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

// The most archives braq asks for at once, whatever it says.
constexpr unsigned kMostReadyWorkers = 16;

// Each spawner forks a worker in about the time a worker of the built-in readers takes for a small
// archive: a few keep up with every CPU.
constexpr unsigned kMostSpawners = 4;

volatile sig_atomic_t gEndAsked = 0;

void AskEnd(int) { gEndAsked = 1; }

// SIGTERM, SIGINT and SIGHUP (also the run's end: the parent-death signal) end the server
// through its loop, which ends all it started and removes its folder.
void CatchEndingSignals() {
  struct sigaction action {};
  action.sa_handler = AskEnd;
  sigemptyset(&action.sa_mask);
  for (const int number : {SIGTERM, SIGINT, SIGHUP}) sigaction(number, &action, nullptr);
}

// Nothing of braq's caller's environment is left in the server, nor in the workers forked from it,
// where a reader taken over by its upload could find it: each variable is overwritten where it
// lies (also in what the kernel shows of it), then none is left.
void ForgetEnvironment() {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    std::memset(*entry, 0, std::strlen(*entry));
  clearenv();
}

bool IsServerStart(int argc) {
  const char* named = std::getenv(kServerVariable);
  int type = 0;
  int domain = 0;
  socklen_t length = sizeof type;
  socklen_t domainLength = sizeof domain;
  return argc == 1 && named != nullptr && named == std::to_string(kServerDescriptor) &&
         getsockopt(kServerDescriptor, SOL_SOCKET, SO_TYPE, &type, &length) == 0 &&
         type == SOCK_SEQPACKET &&
         getsockopt(kServerDescriptor, SOL_SOCKET, SO_DOMAIN, &domain, &domainLength) == 0 &&
         domain == AF_UNIX;
}

std::string ParentOf(const std::string& folder) {
  const std::size_t slash = folder.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : folder.substr(0, slash);
}

// The server's own jail, which its workers then narrow: no capability, no new privileges, writes
// only beneath its root (and the root itself removed at the end), no TCP, no signal or abstract
// socket outside, no socket, no io_uring. Its workers' filters are built here, once. 0 or the
// errno of what failed.
int JailServer(const std::string& root) {
  if (prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return errno;
  if (const int error = DropCapabilities(); error != 0) return error;
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return errno;
  LandlockScope scope;
  scope.reads = false;
  Ruleset ruleset = MakeRuleset(scope);
  if (ruleset.fd == -2) return errno;
  const bool bounded =
      ruleset.fd < 0 ||
      (AllowEverything(ruleset, root) && AllowWritingFiles(ruleset, "/dev/null") &&
       AllowRemovingFolders(ruleset, ParentOf(root)) && RestrictToRuleset(ruleset));
  const int error = bounded ? 0 : errno;
  CloseRuleset(ruleset);
  if (error != 0) return error;
  const JailFilter* own = PreparedJailFilter(kUncountedProcesses);
  if (own == nullptr || PreparedJailFilter(0) == nullptr ||
      PreparedJailFilter(kToolProcesses) == nullptr)
    return ENOMEM;
  return LoadJailFilter(*own) == -2 ? errno : 0;
}

// Without them the server forks each worker itself, as when they have ended.
void StartSpawners(Server& server, unsigned count) {
  for (unsigned i = 0; i < count; ++i) {
    Spawner spawner;
    if (StartSpawner(server.setup, spawner)) server.spawners.push_back(spawner);
  }
}

// braq's message; false once braq has ended, or says what braq never says.
bool TakeBraqMessage(Server& server) {
  std::string bytes;
  std::vector<int> descriptors;
  if (ReceiveLocalMessage(server.braq, kLongestServerMessage, 1, bytes, descriptors) !=
      Received::Message)
    return false;
  ExtractionRequest request;
  if (descriptors.size() == 1 && ReadRequest(bytes, request)) {
    server.readyingFailed = false;
    TakeRequest(server, request, descriptors[0]);
    return true;
  }
  CloseDescriptors(descriptors);
  if (!IsBareMessage(bytes, ServerMessage::Drop)) return false;
  DropRequests(server);
  return SendLocalMessage(server.braq, MessageOf(ServerMessage::Dropped)) == 0;
}

// Each worker's channel that has something: a reply, or its end.
void TakeWorkerEvents(Server& server, const std::vector<pollfd>& watched,
                      const std::vector<Worker*>& owners) {
  for (std::size_t i = 0; i < owners.size(); ++i) {
    if (watched[i + 2].revents == 0) continue;
    Worker& worker = *owners[i];
    if (worker.request != 0)
      TakeWorkerReply(server, worker);
    else
      EndWorker(worker);  // done with, or idle and ended: it only has to be reaped
  }
  RemoveEndedWorkers(server);
}

// Each spawner's channel that has something, from `first` on: a worker, or its end.
void TakeSpawnerEvents(Server& server, const std::vector<pollfd>& watched, std::size_t first) {
  for (std::size_t i = 0; i < server.spawners.size(); ++i)
    if (server.spawners[i].channel >= 0 && watched[first + i].revents != 0)
      TakeSpawnerEvent(server, server.spawners[i]);
}

void Serve(Server& server) {
  std::vector<pollfd> watched;
  std::vector<Worker*> owners;
  while (gEndAsked == 0) {
    watched = {{server.braq, POLLIN, 0}, {RunHoldDescriptor(), 0, 0}};
    owners.clear();
    for (Worker& worker : server.workers) {
      watched.push_back({worker.channel, POLLIN, 0});
      owners.push_back(&worker);
    }
    for (const Spawner& spawner : server.spawners) watched.push_back({spawner.channel, POLLIN, 0});
    const bool readying = !server.readyingFailed && IdleWorkersWanted(server);
    const int ready = poll(watched.data(), watched.size(), readying ? 0 : StopLateWork(server));
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) {
      if (ready == 0 && readying) server.readyingFailed = !ReadyOneWorker(server);
      StopLateWork(server);
      continue;
    }
    if (watched[1].revents != 0) return;  // the run has ended
    TakeSpawnerEvents(server, watched, owners.size() + 2);
    TakeWorkerEvents(server, watched, owners);
    if (watched[0].revents != 0 && !TakeBraqMessage(server)) return;
  }
}

// Everything it started ended, its root removed.
void EndServer(Server& server) {
  for (Spawner& spawner : server.spawners) EndSpawner(spawner);
  for (Worker& worker : server.workers) KillWorker(worker);
  for (Worker& worker : server.workers) ReapWorker(worker);
  server.workers.clear();
  EndOrphans(server.workers, false);
  DropRequests(server);
  RemovePrivateFolder(server.root);
}

int RunServer(const char* adapter, ExtractorKind kind) {
  fcntl(kServerDescriptor, F_SETFD, FD_CLOEXEC);
  std::string bytes;
  std::vector<int> descriptors;
  ServerSetup setup;
  if (ReceiveLocalMessage(kServerDescriptor, kLongestServerMessage, 0, bytes, descriptors) !=
          Received::Message ||
      !ReadSetup(bytes, setup))
    return 1;
  Server server;
  server.adapter = adapter;
  server.kind = kind;
  server.root = setup.root;
  // One more than braq asks for at once, so that a worker is ready while the last one gets ready.
  server.ready = std::min(setup.jobs, kMostReadyWorkers) + 1;
  server.setup = {adapter, ToolProgramPath(adapter)};
  server.quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  ForgetEnvironment();
  // What each worker would load again for itself: the time zone, the reader's calls.
  tzset();
  if (kind == ExtractorKind::Reader) WarmUpReader(adapter);
  // Unjailed, it answers nothing: braq then starts the adapter for each line.
  if (server.quiet < 0 || JailServer(server.root) != 0) return 1;
  StartSpawners(server, std::min(setup.jobs, kMostSpawners));
  CatchEndingSignals();
  if (SendLocalMessage(server.braq, HelloMessage({adapter})) != 0) return 1;
  Serve(server);
  EndServer(server);
  return 0;
}

}  // namespace

bool ServeExtractions(const char* adapter, ExtractorKind kind, int argc, int& exitCode) {
  if (kind == ExtractorKind::Hyp || !IsServerStart(argc)) return false;
  TakeRunHold(kServerDescriptor);
  exitCode = RunServer(adapter, kind);
  return true;
}

}  // namespace braq
