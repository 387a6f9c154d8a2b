#include "jail/syscall_filter_posix.h"

#include <sched.h>

#include <cerrno>
#include <cstdint>

namespace braq {
namespace {

bool AddProcessRules(scmp_filter_ctx filter, std::uint32_t action) {
  // clone's flags without CLONE_THREAD: a new process, not a thread of this one.
  const scmp_arg_cmp newProcess{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
  return seccomp_rule_add(filter, action, SCMP_SYS(fork), 0) == 0 &&
         seccomp_rule_add(filter, action, SCMP_SYS(vfork), 0) == 0 &&
         seccomp_rule_add_array(filter, action, SCMP_SYS(clone), 1, &newProcess) == 0;
}

}  // namespace

scmp_filter_ctx MakeJailFilter(unsigned processes) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return nullptr;
  const bool made =
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0) == 0 &&
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0) == 0 &&
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
      AddProcessRules(filter, processes > 0 ? SCMP_ACT_NOTIFY : SCMP_ACT_ERRNO(EAGAIN));
  if (made) return filter;
  seccomp_release(filter);
  return nullptr;
}

int LoadJailFilter(scmp_filter_ctx filter, unsigned processes) {
  const int loaded = seccomp_load(filter);
  if (loaded != 0) {
    errno = -loaded;
    return -2;
  }
  if (processes == 0) return -1;
  const int listener = seccomp_notify_fd(filter);
  if (listener < 0) errno = -listener;
  return listener < 0 ? -2 : listener;
}

}  // namespace braq
