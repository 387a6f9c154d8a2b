/*
 * Forks worker processes that each handle one archive, and carries orders, replies and descriptors
 * between them and the server over sequenced-packet socket pairs. A worker prepares what it can
 * while idle, blocks in TakeWork until GiveWork sends its order, then answers once through
 * EndWithReply and exits. Spawners are a second way to the same workers: AskForWorker sends an
 * ask, RunSpawner forks, and TakeSpawnedWorker receives the process number and channel. Each
 * message has a writer and a reader that must list the same fields in the same order. In the
 * server, a started process has to be reaped, by ReapWorker, EndSpawner or EndOrphans.
 */
#include "server/workers_posix.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <utility>

#include "host/files/descriptors.h"
#include "host/files/local_messages.h"
#include "host/programs/landlock.h"
#include "host/programs/server_protocol.h"
#include "jail/jail.h"
#include "jail/jail_posix.h"
#include "readers/member_reader.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"
#include "shared/ending_signals_posix.h"
#include "shared/uncaught.h"
#include "shared/verdict.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

// In a worker: its channel, where braq's socket was in the server.
constexpr int kChannel = kServerDescriptor;

std::string OrderMessage(const WorkOrder& order) {
  std::string message = MessageOf(ServerMessage::Work);
  PutText(message, order.archive);
  PutTexts(message, order.names);
  PutNumber(message, order.millisecondsLeft);
  return message;
}

// Fills `order` as it goes, so its contents count only when this gives true. The names are capped
// at one less than the descriptors a message may carry.
bool ReadOrder(const std::string& bytes, WorkOrder& order) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Work);
  order.archive = TakeText(cursor);
  order.names = TakeTexts(cursor, kMostMessageDescriptors - 1);
  order.millisecondsLeft = TakeNumber(cursor);
  return ReadWhole(cursor);
}

// Signed values travel as their unsigned 32-bit pattern and are cast back in ReadReply: -1 is sent
// as 4294967295 and read as -1. The number of flags goes ahead of the flags so the reader knows
// where they stop.
std::string ReplyMessage(const WorkReply& reply) {
  std::string message = MessageOf(ServerMessage::Reply);
  PutNumber(message, static_cast<std::uint32_t>(reply.exitCode));
  PutNumber(message, static_cast<std::uint32_t>(reply.startError));
  PutNumber(message, static_cast<std::uint32_t>(reply.handOver));
  PutNumber(message, static_cast<std::uint32_t>(reply.held.size()));
  for (const bool held : reply.held) PutNumber(message, held ? 1 : 0);
  return message;
}

bool ReadReply(const std::string& bytes, WorkReply& reply) {
  MessageCursor cursor = ReadMessage(bytes, ServerMessage::Reply);
  reply.exitCode = static_cast<std::int32_t>(TakeNumber(cursor));
  reply.startError = static_cast<std::int32_t>(TakeNumber(cursor));
  const std::uint32_t handOver = TakeNumber(cursor);
  const std::uint32_t count = TakeNumber(cursor);
  // Both numbers come from another process, so they are checked before use: the first before it
  // becomes an enumerator, the second before it sets how far `held` grows.
  if (handOver > static_cast<std::uint32_t>(HandOver::Unfound) || count > kMostMessageDescriptors)
    return false;
  reply.handOver = static_cast<HandOver>(handOver);
  for (std::uint32_t i = 0; cursor.sound && i < count; ++i)
    reply.held.push_back(TakeNumber(cursor) != 0);
  return ReadWhole(cursor);
}

// In the new worker: it ends with the server, keeps of the server's descriptors only the
// standard three and the run's hold, its channel taking the place of braq's socket.
void EnterWorker(pid_t server, int channel) {
  // The order matters: a server that ended before prctl took effect would send no death signal,
  // and the parent check after it catches that case. It holds for a spawner's workers too, since
  // CLONE_PARENT makes the server their parent.
  if (prctl(PR_SET_PDEATHSIG, SIGKILL, 0, 0, 0) != 0 || getppid() != server) _exit(127);
  RestoreSignalDefaults();
  if (dup2(channel, kChannel) != kChannel) _exit(127);
  // Closes everything above kChannel, including the descriptor the channel was just copied from.
  // Without it a worker would hold copies of other workers' channels, and those would not hang up
  // when the server closes its own.
  close_range(kChannel + 1, ~0U, 0);
}

// Waits for the one archive; its lines go to standard error from here on.
bool TakeWork(WorkOrder& order, int& archive) {
  std::string bytes;
  std::vector<int> descriptors;
  // An order carries exactly two descriptors, the archive first and the file for the lines second,
  // as GiveWork sends them. Anything else ends the worker without a reply.
  if (ReceiveLocalMessage(kChannel, kLongestServerMessage, 2, bytes, descriptors) !=
          Received::Message ||
      descriptors.size() != 2 || !ReadOrder(bytes, order))
    return false;
  archive = descriptors[0];
  dup2(descriptors[1], STDERR_FILENO);
  close(descriptors[1]);
  return true;
}

[[noreturn]] void EndWithReply(const WorkReply& reply, const std::vector<int>& members) {
  // The members go in the order of the true flags in `reply.held`, which is how the server matches
  // them to names. The process ends whether or not the send worked.
  SendLocalMessage(kChannel, ReplyMessage(reply), members);
  _exit(reply.exitCode);
}

// The jail and the warm-up come before TakeWork, so an idle worker has already paid for them when
// its order arrives. A jail error does not end it at once: it waits for the order, reads nothing
// and reports the error with exit code 1 and no flags.
[[noreturn]] void RunScanWorker(const WorkerSetup& setup) {
  const int jailError = JailThisProcess({});
  WarmUpReader(setup.adapter);
  WorkOrder order;
  int archive = -1;
  if (!TakeWork(order, archive)) _exit(1);
  WorkReply reply;
  reply.startError = jailError;
  std::vector<int> members;
  if (jailError == 0) {
    const ServedScan scan = ScanForServer(setup.adapter, {order.archive, order.names}, archive);
    reply.exitCode = scan.exitCode;
    reply.handOver = scan.handOver;
    for (std::size_t i = 0; i < order.names.size(); ++i) {
      // `scan.kept` may be shorter than the names; the missing entries count as not held. With
      // three names and kept {7, -1, 9}, the flags are true, false, true and the members sent are
      // 7 and 9.
      const int kept = i < scan.kept.size() ? scan.kept[i] : -1;
      reply.held.push_back(kept >= 0);
      if (kept >= 0) members.push_back(kept);
    }
  }
  EndWithReply(reply, members);
}

// The members a tool worker delivered, in memory files until its reply.
std::vector<std::pair<std::string, int>> gHeld;

// Stands in for the usual delivery once set as the member sink. A member joins gHeld only after
// its whole write succeeded; on failure its memory file is closed and `problemLine` says why.
bool HoldMember(const std::string& name, const MemberWriter& write, std::string& problemLine) {
  const int memory = memfd_create(name.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (memory < 0) {
    problemLine = "cannot write " + name + ": " + HostErrorText(errno);
    return false;
  }
  std::string problem;
  if (!write(memory, problem)) {
    close(memory);
    problemLine = name + " not extracted: " + problem;
    return false;
  }
  gHeld.emplace_back(name, memory);
  return true;
}

// The layer made before the archive is known: all but the archive itself.
Ruleset ToolLayer(const WorkerSetup& setup, const std::string& folder, int& error) {
  // Three outcomes: a usable layer with error 0, no Landlock (negative descriptor, error 0), or a
  // failure with error set. The caller must look at the error first, since a layer that failed
  // while rules were added still has a descriptor.
  Ruleset layer = MakeRuleset();
  error = layer.fd == -2 ? errno : 0;
  if (layer.fd < 0) return layer;  // without Landlock the jail's other bounds hold alone
  if (AllowSystemReads(layer) && (setup.tool.empty() || AllowReading(layer, setup.tool)) &&
      AllowEverything(layer, folder))
    return layer;
  error = errno;
  return layer;
}

// The tool's work, with the members it delivers held: the exit code the adapter would end with.
int ExtractHeld(const WorkerSetup& setup, const AdapterCall& call, const std::string& folder,
                const WorkOrder& order) {
  setenv("TMPDIR", folder.c_str(), 1);  // its private folder goes beneath the worker's own
  SetMemberSink(HoldMember);
  // The clock starts from the time left when the order was sent, so the time this worker sat idle
  // does not count against the archive.
  StartArchiveClock(order.millisecondsLeft);
  return ExitCodeWithVerdicts(ExtractWithTool(setup.adapter, call));
}

[[noreturn]] void RunToolWorker(const WorkerSetup& setup, const std::string& folder) {
  int error = 0;
  Ruleset layer = ToolLayer(setup, folder, error);
  WorkOrder order;
  int archive = -1;
  if (!TakeWork(order, archive)) _exit(1);
  close(archive);  // the tool reads it by its path, which the layer lets it read alone
  const AdapterCall call{order.archive, order.names};
  // The archive's path is known only now, so its rule is added last and the layer then enforced,
  // before the tool starts and inherits it. A negative descriptor with error 0 skips this step and
  // the tool still runs.
  if (error == 0 && layer.fd >= 0 &&
      !(AllowReading(layer, AbsolutePath(call.archive)) && RestrictToRuleset(layer)))
    error = errno;
  WorkReply reply;
  if (error != 0)
    std::fprintf(stderr, "%s: %s: cannot bound the tool to its archive: %s; nothing extracted\n",
                 setup.adapter, call.archive.c_str(), HostErrorText(error).c_str());
  else
    reply.exitCode = ExtractHeld(setup, call, folder, order);
  std::vector<int> members;
  // Follows the asked names, not the order of delivery. If "b" was held as 5 and then "a" as 6,
  // asking for a, b, c gives flags true, true, false and members 6, 5. For a name delivered twice
  // the later file wins.
  for (const std::string& name : order.names) {
    int held = -1;
    for (const auto& [delivered, memory] : gHeld)
      if (delivered == name) held = memory;
    reply.held.push_back(held >= 0);
    if (held >= 0) members.push_back(held);
  }
  EndWithReply(reply, members);
}

// Forks a process of the server's, which runs `run` with its end of a new channel as kChannel;
// `cloneParent`: as a child of this process's parent, the server, when this is one of its
// spawners. Its number, and the server's end in `channel`; -1, with errno, when it cannot.
pid_t ForkWithChannel(pid_t server, bool cloneParent, int& channel,
                      const std::function<void()>& run) {
  int ends[2] = {-1, -1};
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return -1;
  // With a null stack the raw clone behaves like fork: the child goes on with a copy of this
  // stack. Plain fork in a spawner would make the worker the spawner's child, which the server
  // could not wait for.
  const pid_t pid = cloneParent ? static_cast<pid_t>(syscall(SYS_clone, CLONE_PARENT | SIGCHLD,
                                                             nullptr, nullptr, nullptr, nullptr))
                                : fork();
  if (pid == 0) {
    EnterWorker(server, ends[1]);
    run();
    // Keeps the child from ever returning into the code of the process that forked it, should
    // `run` return.
    _exit(1);
  }
  // Saved because the closes below may overwrite it. The child's end must be closed here, or the
  // channel would not hang up when the child ends.
  const int error = errno;
  close(ends[1]);
  if (pid < 0) {
    close(ends[0]);
    errno = error;
    return -1;
  }
  channel = ends[0];
  return pid;
}

bool ForkWorker(const WorkerSetup& setup, WorkerMode mode, const std::string& folder, pid_t server,
                bool cloneParent, Worker& worker) {
  int channel = -1;
  const pid_t pid = ForkWithChannel(server, cloneParent, channel, [&] {
    // RunScanWorker does not return, so the next line is reached for a Tool worker alone.
    if (mode == WorkerMode::Scan) RunScanWorker(setup);
    RunToolWorker(setup, folder);
  });
  if (pid < 0) return false;
  worker = Worker{pid, channel, mode, folder, 0, false};
  return true;
}

// A spawner's ask and answer: the worker's mode and folder, then also its number (0: none forked).
std::string SpawnMessage(ServerMessage kind, WorkerMode mode, const std::string& folder,
                         pid_t pid = 0) {
  std::string message = MessageOf(kind);
  if (kind == ServerMessage::Spawned) PutNumber(message, static_cast<std::uint32_t>(pid));
  PutNumber(message, static_cast<std::uint32_t>(mode));
  PutText(message, folder);
  return message;
}

// An unknown mode is stored as Scan but makes the result false. Fields are filled even then, so
// the caller may still find the folder in `worker`.
bool ReadSpawnMessage(const std::string& bytes, ServerMessage kind, Worker& worker) {
  MessageCursor cursor = ReadMessage(bytes, kind);
  if (kind == ServerMessage::Spawned) worker.pid = static_cast<pid_t>(TakeNumber(cursor));
  const std::uint32_t mode = TakeNumber(cursor);
  worker.mode =
      mode == static_cast<std::uint32_t>(WorkerMode::Tool) ? WorkerMode::Tool : WorkerMode::Scan;
  worker.folder = TakeText(cursor);
  return ReadWhole(cursor) && mode <= static_cast<std::uint32_t>(WorkerMode::Tool);
}

// The spawner's life: a worker for each ask, until the server hangs up. It reads no archive, so
// each worker it forks starts as clean as one the server forks.
[[noreturn]] void RunSpawner(const WorkerSetup& setup, pid_t server) {
  // What its workers write before they have their work goes where the server's workers' goes.
  const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (quiet < 0 || dup2(quiet, STDERR_FILENO) < 0) _exit(1);
  close(quiet);
  for (;;) {
    std::string bytes;
    std::vector<int> descriptors;
    if (ReceiveLocalMessage(kChannel, kLongestServerMessage, 0, bytes, descriptors) !=
        Received::Message)
      _exit(0);
    Worker asked;
    if (!ReadSpawnMessage(bytes, ServerMessage::Spawn, asked)) _exit(1);
    Worker worker;
    const bool forked = ForkWorker(setup, asked.mode, asked.folder, server, true, worker);
    const std::string message =
        SpawnMessage(ServerMessage::Spawned, asked.mode, asked.folder, forked ? worker.pid : 0);
    // A failed fork is answered too, with number 0 and no descriptor, so the server can lower its
    // count of awaited workers and learn which folder was meant.
    const int sent = forked ? SendLocalMessage(kChannel, message, {worker.channel})
                            : SendLocalMessage(kChannel, message);
    // The server has its own copy by now. Keeping this one would stop the worker from seeing the
    // server hang up, and would use up a descriptor per worker.
    if (forked) close(worker.channel);
    if (sent != 0) _exit(1);
  }
}

}  // namespace

bool StartWorker(const WorkerSetup& setup, WorkerMode mode, const std::string& folder,
                 Worker& worker) {
  return ForkWorker(setup, mode, folder, getpid(), false, worker);
}

bool StartSpawner(const WorkerSetup& setup, Spawner& spawner) {
  // Taken before the fork, since getpid in the child would give the spawner's own number. The
  // spawner's workers compare their parent with it.
  const pid_t server = getpid();
  int channel = -1;
  const pid_t pid = ForkWithChannel(server, false, channel, [&] { RunSpawner(setup, server); });
  if (pid < 0) return false;
  spawner = Spawner{pid, channel, 0};
  return true;
}

bool AskForWorker(Spawner& spawner, WorkerMode mode, const std::string& folder) {
  if (spawner.channel < 0 ||
      SendLocalMessage(spawner.channel, SpawnMessage(ServerMessage::Spawn, mode, folder)) != 0)
    return false;
  // Counted only once the ask is sent, and lowered by TakeSpawnedWorker for each answer. This does
  // not wait for the worker.
  ++spawner.asked;
  return true;
}

bool TakeSpawnedWorker(Spawner& spawner, Worker& worker) {
  std::string bytes;
  std::vector<int> descriptors;
  const bool taken = ReceiveLocalMessage(spawner.channel, kLongestServerMessage, 1, bytes,
                                         descriptors) == Received::Message &&
                     ReadSpawnMessage(bytes, ServerMessage::Spawned, worker);
  // The check keeps the unsigned count from wrapping from 0 to 4294967295.
  if (spawner.asked > 0) --spawner.asked;
  if (taken && descriptors.size() == 1 && worker.pid > 0) {
    worker.channel = descriptors[0];
    return true;
  }
  CloseDescriptors(descriptors);
  // Only a missing or unreadable answer ends the spawner. One that reports number 0 merely failed
  // this fork and can be asked again.
  if (!taken) EndSpawner(spawner);
  return false;
}

void EndSpawner(Spawner& spawner) {
  // A second call does nothing, as the channel is already -1. The kill comes before the wait,
  // which would otherwise block on a spawner still listening. Workers it forked live on as the
  // server's children.
  if (spawner.channel < 0) return;
  kill(spawner.pid, SIGKILL);
  close(spawner.channel);
  spawner.channel = -1;
  spawner.asked = 0;
  int status = 0;
  while (waitpid(spawner.pid, &status, 0) < 0 && errno == EINTR) {
  }
}

bool GiveWork(const Worker& worker, const WorkOrder& order, int archive, int lines) {
  const int error = SendLocalMessage(worker.channel, OrderMessage(order), {archive, lines});
  errno = error;
  return error == 0;
}

std::optional<WorkReply> TakeReply(const Worker& worker, std::vector<int>& members) {
  std::string bytes;
  WorkReply reply;
  if (ReceiveLocalMessage(worker.channel, kLongestServerMessage, kMostMessageDescriptors, bytes,
                          members) != Received::Message ||
      !ReadReply(bytes, reply)) {
    // On failure the caller is left no descriptors to close; on success those in `members` are its
    // own.
    CloseDescriptors(members);
    return std::nullopt;
  }
  return reply;
}

void KillWorker(Worker& worker) {
  if (!worker.killed) kill(worker.pid, SIGKILL);
  worker.killed = true;
}

// Blocks until the process ends, so a worker still running should be killed first. The wait is
// repeated when a signal interrupts it.
int ReapWorker(Worker& worker) {
  int status = 0;
  while (waitpid(worker.pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (worker.channel >= 0) close(worker.channel);
  worker.channel = -1;
  return status;
}

void EndOrphans(const std::list<Worker>& workers, bool sparingOwnSession) {
  const pid_t session = getsid(0);
  // One round is not enough: when a killed tool ends, its own children pass to this process as
  // subreaper and show up in the next listing. If T started C, the first round ends T, the second
  // C, and the third finds nothing.
  for (;;) {
    std::vector<pid_t> children;
    ListChildren(children);
    std::vector<pid_t> orphans;
    for (const pid_t child : children) {
      bool known = false;
      for (const Worker& worker : workers) known = known || worker.pid == child;
      // Without sparing, a live spawner would count as an orphan, so spawners must be ended before
      // such a call.
      known = known || (sparingOwnSession && getsid(child) == session);
      if (!known) orphans.push_back(child);
    }
    if (orphans.empty()) return;
    // All are killed before the first wait, so they end side by side instead of one after another.
    for (const pid_t orphan : orphans) kill(orphan, SIGKILL);
    for (const pid_t orphan : orphans) {
      int status = 0;
      while (waitpid(orphan, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
}

}  // namespace braq
