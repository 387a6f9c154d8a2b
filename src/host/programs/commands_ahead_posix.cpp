#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/console/console.h"
#include "host/files/delivery.h"
#include "host/files/descriptors.h"
#include "host/programs/commands_ahead.h"
#include "host/programs/extraction_server.h"

namespace braq {
namespace {

using Clock = std::chrono::steady_clock;

// Far past any archive's own time (the adapters stop theirs after 20 s): a server that has
// answered nothing by then has stopped answering.
constexpr auto kLongestAnswerWait = std::chrono::seconds(60);
constexpr std::size_t kNoServer = ~std::size_t{0};

// A line started ahead: sent to a server, or to be run at its turn.
struct Ticket {
  std::string line;
  std::size_t server = kNoServer;
  std::uint32_t id = 0;
  Clock::time_point sent;
  bool answered = false;
  ServedAnswer answer;
};

std::vector<ExtractionServer> gServers;
std::deque<Ticket> gAhead;
std::uint32_t gLastId = 0;

// The server of that adapter, started at the first line that needs it; kNoServer when it does not
// serve.
std::size_t ServerOf(const std::string& program) {
  auto found = std::ranges::find(gServers, program, &ExtractionServer::program);
  if (found == gServers.end()) {
    ExtractionServer server;
    server.program = program;
    gServers.push_back(server);
    found = std::prev(gServers.end());
  }
  if (found->refused) return kNoServer;
  if (found->pid < 0 && !StartExtractionServer(*found, static_cast<unsigned>(CommandJobs())))
    return kNoServer;
  return static_cast<std::size_t>(found - gServers.begin());
}

// A server that died or stopped answering is ended; its lines in hand start their programs at their
// turn, and the next line that needs it starts a fresh one.
void LoseServer(std::size_t server) {
  StopExtractionServer(gServers[server]);
  for (Ticket& ticket : gAhead)
    if (ticket.server == server && !ticket.answered) ticket.server = kNoServer;
}

// The archive as the server gets it: opened here, a regular file only (a pipe or a device would
// hold the server), never becoming this program's terminal; -1 when it is not so.
int OpenArchive(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat status {};
  if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

void Serve(const AdapterLine& line, Ticket& ticket) {
  const std::size_t server = ServerOf(line.program);
  if (server == kNoServer) return;
  const int archive = OpenArchive(line.arguments[line.archive]);
  if (archive < 0) return;
  ticket.id = ++gLastId;
  const bool sent = SendExtraction(gServers[server], ticket.id, line.arguments, archive);
  close(archive);
  if (!sent) return LoseServer(server);
  ticket.server = server;
  ticket.sent = Clock::now();
}

// Waits until the ticket's answer has come, keeping the answers that come first for theirs;
// false when its server is lost meanwhile.
bool AwaitAnswer(Ticket& ticket) {
  while (!ticket.answered && ticket.server != kNoServer) {
    ServedAnswer answer;
    if (!TakeServedAnswer(gServers[ticket.server], ticket.sent + kLongestAnswerWait, answer)) {
      LoseServer(ticket.server);
      break;
    }
    Ticket* owner = answer.id == ticket.id ? &ticket : nullptr;
    for (Ticket& other : gAhead)
      if (other.server == ticket.server && other.id == answer.id) owner = &other;
    if (owner == nullptr || owner->answered) {
      CloseAnswer(answer);
      continue;
    }
    owner->answer = answer;
    owner->answered = true;
  }
  return ticket.answered;
}

// The member into the current directory, as the adapter would have put it there; no ending signal
// between, so that no partial file is left.
bool Deliver(int member, const std::string& name, std::string& problemLine) {
  std::int64_t size = 0;
  const int error = FileSizeOf(member, size);
  if (error != 0) {
    problemLine = name + " not extracted: " + HostErrorText(error);
    return false;
  }
  sigset_t ending;
  sigemptyset(&ending);
  for (const int number : {SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&ending, number);
  sigset_t before;
  sigprocmask(SIG_BLOCK, &ending, &before);
  bool endedEarly = false;
  const bool delivered = DeliverWritten(
      name, CopyingWriter(member, 0, static_cast<std::uint64_t>(size), endedEarly), problemLine);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  return delivered;
}

// The adapter's lines, at most as many as a program's standard error gives.
ErrorLines LinesOf(int lines) {
  ErrorLines taken;
  std::int64_t size = 0;
  if (lines < 0 || FileSizeOf(lines, size) != 0 || size <= 0) return taken;
  std::string bytes(static_cast<std::size_t>(std::min<std::int64_t>(size, kMostErrorBytes)), '\0');
  std::size_t got = 0;
  ReadAllAt(lines, bytes.data(), bytes.size(), 0, got);
  TakeErrorBytes(taken, bytes.data(), got);
  taken.dropped += static_cast<std::size_t>(size) - got;
  return taken;
}

ProgramEnd Delivered(ServedAnswer& answer, const std::string& adapter) {
  ProgramEnd end;
  end.code = answer.exitCode;
  ErrorLines lines = LinesOf(answer.lines);
  for (std::size_t i = 0; i < answer.names.size(); ++i) {
    std::string problemLine;
    if (Deliver(answer.members[i], answer.names[i], problemLine)) continue;
    const std::string line = adapter + ": " + problemLine + "\n";
    TakeErrorBytes(lines, line.data(), line.size());
    end.code = answer.undeliveredExitCode;
  }
  end.errorLines = FinishErrorLines(lines);
  CloseAnswer(answer);
  return end;
}

}  // namespace

namespace {

// The CPUs this process may use, as nproc counts them (taskset narrows them).
int UsableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) != 0) return 1;
  return std::max(1, CPU_COUNT(&cpus));
}

}  // namespace

int CommandJobs() {
  static const int kJobs = [] {
    const char* text = std::getenv("BRAQ_JOBS");
    const int jobs = ReadCommandJobs(text);
    if (jobs > 0) return jobs;
    if (text != nullptr && *text != '\0')
      ReportLine(std::string("BRAQ_JOBS=") + text + " is no number from 1 up; the default holds");
    return std::min(UsableCpus(), kMostCommandJobs);
  }();
  return kJobs;
}

void StartCommandAhead(const CommandParts& line) {
  Ticket ticket;
  ticket.line = JoinedLine(line);
  if (const std::optional<AdapterLine> adapter = AdapterLineOf(line)) Serve(*adapter, ticket);
  gAhead.push_back(std::move(ticket));
}

ProgramEnd FinishCommand(const CommandParts& line, const ChildRun& how) {
  if (gAhead.empty() || gAhead.front().line != JoinedLine(line)) {
    DropCommandsAhead();
    return RunCommand(line, how);
  }
  Ticket ticket = std::move(gAhead.front());
  gAhead.pop_front();
  const bool served = ticket.server != kNoServer && AwaitAnswer(ticket) &&
                      !ticket.answer.declined && how.errors == ErrorOutput::Taken;
  if (served) return Delivered(ticket.answer, gServers[ticket.server].adapter);
  CloseAnswer(ticket.answer);
  return RunCommand(line, how);
}

void DropCommandsAhead() {
  for (std::size_t server = 0; server < gServers.size(); ++server) {
    const bool inFlight = std::ranges::any_of(gAhead, [server](const Ticket& ticket) {
      return ticket.server == server && !ticket.answered;
    });
    if (inFlight && !DropExtractions(gServers[server])) LoseServer(server);
  }
  for (Ticket& ticket : gAhead) CloseAnswer(ticket.answer);
  gAhead.clear();
}

void StopCommandServers() {
  DropCommandsAhead();
  for (ExtractionServer& server : gServers) StopExtractionServer(server);
  gServers.clear();
}

}  // namespace braq
