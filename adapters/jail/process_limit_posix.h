// Linux only: the count of the processes a jailed child and all it starts may create. The
// child's filter (syscall_filter_posix.h) hands each new process to this count, kept by the
// process that started the child, which lets the first so many start and refuses the others
// (EAGAIN, as a full process table would). RLIMIT_NPROC could not do this: it counts all of a
// user's processes and never holds for root.
#pragma once

namespace braq {

// The child's filter descriptor goes to the process that keeps the count over a pair of local
// sockets made before the fork. In the child: false when it cannot be sent.
bool SendListener(int channel, int listener);
// In the parent: -1 when the child ended without sending one.
int ReceiveListener(int channel);

// What one supervisor has let start so far, and how many it lets start in all.
struct ProcessCount {
  unsigned started = 0;
  unsigned limit = 0;
};

// Answers the one request waiting on `listener`.
void AnswerProcessRequest(int listener, ProcessCount& count);

}  // namespace braq
