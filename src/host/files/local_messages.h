// POSIX only: messages with open descriptors beside them over a local socket (AF_UNIX,
// SOCK_SEQPACKET, so that each message comes whole or not at all), between braq and an extraction
// server and between a server and its workers.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace braq {

// Sends the bytes (at least one) with copies of the descriptors; gives 0 or the errno. A peer
// that has gone is EPIPE, never a signal.
int SendLocalMessage(int socket, const std::string& bytes,
                     const std::vector<int>& descriptors = {});

enum class Received {
  Message,
  Ended,    // the peer has closed its end
  Refused,  // longer than asked, more descriptors than asked, or not a message at all: dropped
  Failed,   // errno says why
};

// Takes the next message, waiting for it unless the socket does not block. The descriptors come
// close-on-exec; a refused message's are closed.
Received ReceiveLocalMessage(int socket, std::size_t mostBytes, std::size_t mostDescriptors,
                             std::string& bytes, std::vector<int>& descriptors);

// Closes each descriptor and empties the list.
void CloseDescriptors(std::vector<int>& descriptors);

}  // namespace braq
