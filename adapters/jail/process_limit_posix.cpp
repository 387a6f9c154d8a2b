#include "jail/process_limit_posix.h"

#include <linux/seccomp.h>
#include <seccomp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "host/files/local_messages.h"

namespace braq {

// On the stack alone: the child may share the memory of the process that keeps the count.
bool SendListener(int channel, int listener) {
  char byte = 0;
  iovec part{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof listener)] = {};
  msghdr message{};
  message.msg_iov = &part;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* header = CMSG_FIRSTHDR(&message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof listener);
  std::memcpy(CMSG_DATA(header), &listener, sizeof listener);
  return sendmsg(channel, &message, MSG_NOSIGNAL) == 1;
}

int ReceiveListener(int channel) {
  std::string bytes;
  std::vector<int> descriptors;
  if (ReceiveLocalMessage(channel, 1, 1, bytes, descriptors) != Received::Message) return -1;
  return descriptors.empty() ? -1 : descriptors[0];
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
