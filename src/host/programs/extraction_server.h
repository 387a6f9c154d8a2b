// POSIX only: braq's side of an extraction server. A bundled adapter, started once with a local
// socket pair as its one extra descriptor, jails itself and reads each archive braq sends it in a
// fresh worker of its own (the adapters' server/), answering with the adapter's lines, its exit
// code and the members as sealed memory files. The messages: server_protocol.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace braq {

struct ExtractionServer {
  std::string program;   // the adapter's file
  bool refused = false;  // it does not serve: each of its lines starts it, for the rest of the run
  int pid = -1;          // -1: not running
  int socket = -1;
  std::string root;     // the private folder made for it, all it and its workers may write
  std::string adapter;  // its name, from its hello
};

struct ServedAnswer {
  std::uint32_t id = 0;
  bool declined = false;  // the server did not take it: the line starts its program itself
  int exitCode = 0;
  int undeliveredExitCode = 0;
  int lines = -1;  // the memory file of the adapter's lines
  std::vector<std::string> names;
  std::vector<int> members;  // one sealed memory file per name
};
void CloseAnswer(ServedAnswer& answer);

// Starts the server for up to `jobs` archives at once and waits for its hello; false, and
// `refused`, when the program does not serve (a program of another kind, an adapter of an older
// braq, HYPER) or cannot be jailed.
bool StartExtractionServer(ExtractionServer& server, unsigned jobs);

// One archive, the adapter's arguments as the line gives them and the archive's descriptor; false
// when the server has gone.
bool SendExtraction(const ExtractionServer& server, std::uint32_t id,
                    const std::vector<std::string>& arguments, int archive);

// The server's next answer, waited for until `deadline`; false when it has gone, says what no
// server says, or has said nothing by then.
bool TakeServedAnswer(const ExtractionServer& server,
                      std::chrono::steady_clock::time_point deadline, ServedAnswer& answer);

// Has the server end every extraction in flight and waits until it has (the answers that come
// first are closed unread); false when it does not.
bool DropExtractions(const ExtractionServer& server);

// Ends the server: it is asked to, given a moment, then killed with its process group; its folder
// is removed.
void StopExtractionServer(ExtractionServer& server);

}  // namespace braq
