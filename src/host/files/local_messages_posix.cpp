/*
 * Sends and receives one message at a time, its bytes in a single iovec and its descriptors in an
 * SCM_RIGHTS control block. Sending fills the control block only when there are descriptors.
 * Receiving gathers the descriptors that arrived before it judges the message, so that those of a
 * refused one can be closed.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/files/local_messages.h"

namespace braq {
namespace {

// Room for the descriptors of any message this program sends.
constexpr std::size_t kMostDescriptors = 16;

// Aligned for cmsghdr because the CMSG macros read and write headers in these bytes.
struct Control {
  alignas(cmsghdr) char bytes[CMSG_SPACE(sizeof(int) * kMostDescriptors)] = {};
};

void TakeDescriptors(msghdr& message, std::vector<int>& descriptors) {
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr;
       header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_RIGHTS) continue;
    // The length covers the header too: for three 4-byte descriptors 12 bytes remain after
    // CMSG_LEN(0), and 12 / 4 is 3.
    const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < count; ++i) {
      int fd = -1;
      std::memcpy(&fd, CMSG_DATA(header) + i * sizeof(int), sizeof(int));
      descriptors.push_back(fd);
    }
  }
}

}  // namespace

int SendLocalMessage(int socket, const std::string& bytes, const std::vector<int>& descriptors) {
  if (bytes.empty() || descriptors.size() > kMostDescriptors) return EINVAL;
  iovec data{const_cast<char*>(bytes.data()), bytes.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  Control control;
  if (!descriptors.empty()) {
    message.msg_control = control.bytes;
    // CMSG_SPACE counts the padding after the data, while cmsg_len below must leave it out.
    message.msg_controllen = CMSG_SPACE(sizeof(int) * descriptors.size());
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int) * descriptors.size());
    std::memcpy(CMSG_DATA(header), descriptors.data(), sizeof(int) * descriptors.size());
  }
  ssize_t sent = 0;
  while ((sent = sendmsg(socket, &message, MSG_NOSIGNAL)) < 0 && errno == EINTR) {
  }
  if (sent < 0) return errno;
  return static_cast<std::size_t>(sent) == bytes.size() ? 0 : EMSGSIZE;
}

Received ReceiveLocalMessage(int socket, std::size_t mostBytes, std::size_t mostDescriptors,
                             std::string& bytes, std::vector<int>& descriptors) {
  // One byte more than allowed, so a message that is too long shows as got > mostBytes.
  bytes.assign(mostBytes + 1, '\0');
  descriptors.clear();
  iovec data{bytes.data(), bytes.size()};
  msghdr message{};
  message.msg_iov = &data;
  message.msg_iovlen = 1;
  Control control;
  message.msg_control = control.bytes;
  message.msg_controllen = sizeof control.bytes;
  ssize_t got = 0;
  while ((got = recvmsg(socket, &message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  if (got < 0) return Received::Failed;
  TakeDescriptors(message, descriptors);
  // An empty read is the peer's end, as SendLocalMessage never sends a message without bytes.
  if (got == 0 && descriptors.empty()) return Received::Ended;
  if (got == 0 || static_cast<std::size_t>(got) > mostBytes ||
      descriptors.size() > mostDescriptors || (message.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) != 0) {
    // These descriptors are already open in this process and would stay open if merely forgotten.
    CloseDescriptors(descriptors);
    bytes.clear();
    return Received::Refused;
  }
  bytes.resize(static_cast<std::size_t>(got));
  return Received::Message;
}

void CloseDescriptors(std::vector<int>& descriptors) {
  for (int fd : descriptors) close(fd);
  descriptors.clear();
}

}  // namespace braq
