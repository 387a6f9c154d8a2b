/*
 * Starts a child process that unpacks archives and exchanges messages with it over a Unix socket
 * pair. Starting makes the private folder and the socket pair, launches the program, sends the
 * setup and waits for the hello; a failure at any of these steps ends in the same cleanup.
 * Requests and answers are separate calls joined by an id, and waits for a message are bounded by
 * a deadline.
 */
#include "host/programs/extraction_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "host/files/local_messages.h"
#include "host/files/private_folder.h"
#include "host/programs/child_programs.h"
#include "host/programs/server_protocol.h"

namespace braq {
namespace {

using Clock = std::chrono::steady_clock;

// A server starts in milliseconds; one that has not said hello by then never does.
constexpr auto kHelloTime = std::chrono::seconds(10);
// What a server gets to end its workers when asked.
constexpr auto kEndTime = std::chrono::seconds(5);

// Waits until the socket has something or `deadline` has come.
bool WaitForMessage(int socket, Clock::time_point deadline) {
  for (;;) {
    // Rounded up, so 0.4 ms left waits 1 ms and does not end early; a deadline already past gives
    // 0, as a negative timeout would make poll wait without end.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    pollfd watched{socket, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
    // A closed other end counts as ready too; the receive that follows tells it from a message.
    if (ready > 0) return true;
    if (ready == 0 || errno != EINTR) return false;
  }
}

// The server's next message, which it has sent by `deadline`; false when none came.
bool NextMessage(const ExtractionServer& server, Clock::time_point deadline, std::string& bytes,
                 std::vector<int>& descriptors) {
  return WaitForMessage(server.socket, deadline) &&
         ReceiveLocalMessage(server.socket, kLongestServerMessage, kMostMessageDescriptors, bytes,
                             descriptors) == Received::Message;
}

// Gives the process until `deadline` to end, then kills it with its group; reaps it.
void EndProcess(int pid, Clock::time_point deadline) {
  // A pidfd polls as readable once its process has ended, so the socket wait serves here as well.
  // Without one the kill follows at once.
  const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
  if (ended >= 0) {
    WaitForMessage(ended, deadline);
    close(ended);
  }
  // The process is not reaped yet, so its number cannot have passed to another. The second kill
  // reaches it even if it leads no group of its own.
  kill(-pid, SIGKILL);
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// Works from any half-started state, and leaves no grace: the deadline is already now.
void Refuse(ExtractionServer& server) {
  if (server.socket >= 0) close(server.socket);
  server.socket = -1;
  if (server.pid > 0) EndProcess(server.pid, Clock::now());
  server.pid = -1;
  RemovePrivateFolder(server.root);
  server.root.clear();
  server.refused = true;
}

bool TakeHello(ExtractionServer& server) {
  std::string bytes;
  std::vector<int> descriptors;
  ServerHello hello;
  const bool said = NextMessage(server, Clock::now() + kHelloTime, bytes, descriptors);
  CloseDescriptors(descriptors);
  if (!said || !ReadHello(bytes, hello)) return false;
  server.adapter = hello.adapter;
  return true;
}

}  // namespace

// Resetting `lines` keeps a second call from closing a number that has since been reused.
void CloseAnswer(ServedAnswer& answer) {
  if (answer.lines >= 0) close(answer.lines);
  answer.lines = -1;
  CloseDescriptors(answer.members);
}

bool StartExtractionServer(ExtractionServer& server, unsigned jobs) {
  server.root = MakePrivateFolder("braq-server");
  int ends[2] = {-1, -1};
  // SOCK_SEQPACKET keeps message boundaries, so one receive takes one message.
  if (server.root.empty() || socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
    Refuse(server);
    return false;
  }
  server.socket = ends[0];
  const std::string variable =
      std::string(kServerVariable) + "=" + std::to_string(kServerDescriptor);
  const int error = StartServingProgram(server.program, ends[1], variable, server.pid);
  // Were braq to keep this end open, the server's death would never show as a hang-up on the
  // other.
  close(ends[1]);
  if (error != 0) server.pid = -1;
  if (error != 0 || SendLocalMessage(server.socket, SetupMessage({server.root, jobs})) != 0 ||
      !TakeHello(server)) {
    Refuse(server);
    return false;
  }
  return true;
}

bool SendExtraction(const ExtractionServer& server, std::uint32_t id,
                    const std::vector<std::string>& arguments, int archive) {
  return SendLocalMessage(server.socket, RequestMessage({id, arguments}), {archive}) == 0;
}

bool TakeServedAnswer(const ExtractionServer& server, Clock::time_point deadline,
                      ServedAnswer& answer) {
  std::string bytes;
  std::vector<int> descriptors;
  if (!NextMessage(server, deadline, bytes, descriptors)) return false;
  // Descriptors still held in `answer` are not closed here, so the caller closes them before
  // reusing it.
  answer = ServedAnswer{};
  ExtractionAnswer read;
  if (descriptors.empty() && ReadDeclined(bytes, answer.id)) {
    answer.declined = true;
    return true;
  }
  // One descriptor for the lines and one per member: two names need three descriptors. On a
  // mismatch none is handed over, so all are closed.
  if (!ReadAnswer(bytes, read) || descriptors.size() != read.members.size() + 1) {
    CloseDescriptors(descriptors);
    return false;
  }
  answer.id = read.id;
  answer.exitCode = read.exitCode;
  answer.undeliveredExitCode = read.undeliveredExitCode;
  answer.lines = descriptors[0];
  answer.names = read.members;
  answer.members.assign(descriptors.begin() + 1, descriptors.end());
  return true;
}

bool DropExtractions(const ExtractionServer& server) {
  if (SendLocalMessage(server.socket, MessageOf(ServerMessage::Drop)) != 0) return false;
  // One deadline covers the whole drain, so a run of late answers cannot prolong it.
  const auto deadline = Clock::now() + kEndTime;
  for (;;) {
    std::string bytes;
    std::vector<int> descriptors;
    if (!NextMessage(server, deadline, bytes, descriptors)) return false;
    CloseDescriptors(descriptors);
    if (IsBareMessage(bytes, ServerMessage::Dropped)) return true;
  }
}

// Unlike a refusal this leaves `refused` as it was, so the server may be started again.
void StopExtractionServer(ExtractionServer& server) {
  if (server.socket >= 0) close(server.socket);  // the server sees the end and ends its workers
  server.socket = -1;
  if (server.pid > 0) EndProcess(server.pid, Clock::now() + kEndTime);
  server.pid = -1;
  RemovePrivateFolder(server.root);
  server.root.clear();
}

}  // namespace braq
