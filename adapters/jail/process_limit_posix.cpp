#include "jail/process_limit_posix.h"

#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace braq {

namespace {

// One byte with room for one descriptor beside it.
struct DescriptorMessage {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};

  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

}  // namespace

bool SendListener(int channel, int listener) {
  DescriptorMessage sent;
  cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &listener, sizeof(int));
  return sendmsg(channel, &sent.message, MSG_NOSIGNAL) == 1;
}

int ReceiveListener(int channel) {
  DescriptorMessage received;
  ssize_t got = 0;
  while ((got = recvmsg(channel, &received.message, MSG_CMSG_CLOEXEC)) < 0 && errno == EINTR) {
  }
  const cmsghdr* header = got == 1 ? CMSG_FIRSTHDR(&received.message) : nullptr;
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS ||
      header->cmsg_len != CMSG_LEN(sizeof(int)))
    return -1;
  int listener = -1;
  std::memcpy(&listener, CMSG_DATA(header), sizeof(int));
  return listener;
}

void AnswerProcessRequest(int listener, ProcessCount& count) {
  seccomp_notif* request = nullptr;
  seccomp_notif_resp* response = nullptr;
  if (seccomp_notify_alloc(&request, &response) != 0) return;
  if (seccomp_notify_receive(listener, request) == 0) {
    const bool allowed = count.started < count.limit;
    if (allowed) ++count.started;
    // The call goes on as the process made it: nothing of it was read here that it could change.
    response->id = request->id;
    response->flags = allowed ? SECCOMP_USER_NOTIF_FLAG_CONTINUE : 0;
    response->error = allowed ? 0 : -EAGAIN;
    response->val = 0;
    seccomp_notify_respond(listener, response);  // fails only when the process is gone
  }
  seccomp_notify_free(request, response);
}

}  // namespace braq
