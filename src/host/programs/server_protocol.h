// The messages between braq and an adapter that serves extractions (POSIX), also those between
// such a server and its workers: each one local message (host/files/local_messages.h) whose
// first byte names its kind, followed by numbers (four bytes, the lowest first) and texts (their
// length as a number, then their bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace braq {

// How braq starts an adapter as a server: with no argument, and with this variable naming the
// descriptor of its end of a local socket pair. No harvest line can start one so: a line always
// names an archive, and a program a line starts gets no descriptor above the run's hold.
inline constexpr int kServerDescriptor = 4;
inline constexpr const char* kServerVariable = "BRAQ_SERVER_FD";

// The longest message either side takes, and the most descriptors beside one.
inline constexpr std::size_t kLongestServerMessage = 65536;
inline constexpr std::size_t kMostMessageDescriptors = 16;

enum class ServerMessage : char {
  Setup = 'S',     // braq's first: ServerSetup
  Hello = 'H',     // the server's first, once jailed: ServerHello
  Request = 'R',   // ExtractionRequest, the archive's descriptor beside
  Answer = 'A',    // ExtractionAnswer, its lines' descriptor and one per member beside
  Declined = 'N',  // the server cannot work on that request (its number): braq runs the line
  Drop = 'D',      // braq: end every extraction in flight, deliver nothing of them
  Dropped = 'd',   // the server: they are ended and their folders removed
  Work = 'W',      // the server to one of its workers: its archive
  Reply = 'Y',     // the worker's report
  Spawn = 'F',     // the server to a spawner: a worker of that mode, in that folder
  Spawned = 'f',   // the spawner: the worker's number, its channel beside
};

// Where the server's workers may write (a fresh private folder braq made for it) and how many
// archives braq asks for at once.
struct ServerSetup {
  std::string root;
  std::uint32_t jobs = 1;
};

// The adapter's name, for the lines of braq's own delivery.
struct ServerHello {
  std::string adapter;
};

// One archive: the adapter's arguments as the harvest's line gives them.
struct ExtractionRequest {
  std::uint32_t id = 0;
  std::vector<std::string> arguments;
};

// What came of it: the exit code the adapter would have ended with, and the one it would have ended
// with had a member not reached the current directory (braq delivers them), and the names of the
// members, in the order of their descriptors. Beside it first a sealed memory file of the
// adapter's lines, then one sealed memory file per member, each at most the member limit.
struct ExtractionAnswer {
  std::uint32_t id = 0;
  std::int32_t exitCode = 0;
  std::int32_t undeliveredExitCode = 0;
  std::vector<std::string> members;
};

// The parts every message is made of.
std::string MessageOf(ServerMessage kind);
void PutNumber(std::string& message, std::uint32_t value);
void PutText(std::string& message, const std::string& text);
void PutTexts(std::string& message, const std::vector<std::string>& texts);

// A message being read: each Take moves on, and one that finds the message too short leaves
// `sound` false and gives 0 or nothing.
struct MessageCursor {
  const std::string& bytes;
  std::size_t at = 1;
  bool sound = true;
};
MessageCursor ReadMessage(const std::string& bytes, ServerMessage kind);
std::uint32_t TakeNumber(MessageCursor& cursor);
std::string TakeText(MessageCursor& cursor);
// At most `most` texts; more is no sound message.
std::vector<std::string> TakeTexts(MessageCursor& cursor, std::size_t most);
// Sound, and nothing left over.
bool ReadWhole(const MessageCursor& cursor);

std::string SetupMessage(const ServerSetup& setup);
bool ReadSetup(const std::string& bytes, ServerSetup& setup);
std::string HelloMessage(const ServerHello& hello);
bool ReadHello(const std::string& bytes, ServerHello& hello);
std::string RequestMessage(const ExtractionRequest& request);
bool ReadRequest(const std::string& bytes, ExtractionRequest& request);
std::string AnswerMessage(const ExtractionAnswer& answer);
bool ReadAnswer(const std::string& bytes, ExtractionAnswer& answer);

std::string DeclinedMessage(std::uint32_t id);
bool ReadDeclined(const std::string& bytes, std::uint32_t& id);

// Whether the message is of that kind and holds nothing else (Drop, Dropped).
bool IsBareMessage(const std::string& bytes, ServerMessage kind);

}  // namespace braq
