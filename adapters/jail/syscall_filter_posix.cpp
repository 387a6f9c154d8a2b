/*
 * Turns a set of libseccomp rules into plain kernel instructions once, so that loading them later
 * takes a single system call and no allocation. PreparedJailFilter builds the rules, exports them
 * through a memory file and keeps the result by process count; LoadJailFilter needs such a result.
 * The libseccomp context is released after the export, while the kept program lasts as long as the
 * process.
 */
#include "jail/syscall_filter_posix.h"

#include <linux/seccomp.h>
#include <sched.h>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <memory>

namespace braq {
namespace {

bool AddProcessRules(scmp_filter_ctx filter, std::uint32_t action) {
  // clone's flags without CLONE_THREAD: a new process, not a thread of this one.
  const scmp_arg_cmp newProcess{0, SCMP_CMP_MASKED_EQ, CLONE_THREAD, 0};
  return seccomp_rule_add(filter, action, SCMP_SYS(fork), 0) == 0 &&
         seccomp_rule_add(filter, action, SCMP_SYS(vfork), 0) == 0 &&
         seccomp_rule_add_array(filter, action, SCMP_SYS(clone), 1, &newProcess) == 0;
}

scmp_filter_ctx MakeFilter(unsigned processes) {
  scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ALLOW);
  if (filter == nullptr) return nullptr;
  // The chain stops at the first rule that fails, so a partly built filter is never handed out.
  // With 0 processes the kernel itself answers EAGAIN; with 3 it asks the listener.
  const bool made =
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0) == 0 &&
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0) == 0 &&
      seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(clone3), 0) == 0 &&
      (processes == kUncountedProcesses ||
       AddProcessRules(filter, processes > 0 ? SCMP_ACT_NOTIFY : SCMP_ACT_ERRNO(EAGAIN)));
  if (made) return filter;
  seccomp_release(filter);
  return nullptr;
}

// The kernel's program of the filter, as libseccomp writes it out.
bool ExportProgram(scmp_filter_ctx filter, std::vector<sock_filter>& program) {
  const int memory = memfd_create("filter", MFD_CLOEXEC);
  if (memory < 0) return false;
  bool exported = seccomp_export_bpf(filter, memory) == 0;
  // The export leaves the file position at its end, which gives the size: 320 bytes make 40
  // instructions of 8 bytes.
  const off_t size = exported ? lseek(memory, 0, SEEK_CUR) : -1;
  exported = size > 0 && size % static_cast<off_t>(sizeof(sock_filter)) == 0;
  if (exported) {
    program.resize(static_cast<std::size_t>(size) / sizeof(sock_filter));
    exported = pread(memory, program.data(), static_cast<std::size_t>(size), 0) == size;
  }
  close(memory);
  return exported;
}

}  // namespace

const JailFilter* PreparedJailFilter(unsigned processes) {
  // Held by pointer, so filters already given out stay in place when the vector grows. Failures
  // are not kept: the next call tries again.
  static std::vector<std::unique_ptr<JailFilter>> prepared;
  for (const auto& filter : prepared)
    if (filter->processes == processes) return filter.get();
  scmp_filter_ctx context = MakeFilter(processes);
  if (context == nullptr) return nullptr;
  auto filter = std::make_unique<JailFilter>();
  filter->processes = processes;
  const bool exported = ExportProgram(context, filter->program);
  seccomp_release(context);
  if (!exported) return nullptr;
  prepared.push_back(std::move(filter));
  return prepared.back().get();
}

int LoadJailFilter(const JailFilter& filter) {
  // Must match MakeFilter's choice: without a listener, the kernel fails a call that the filter
  // hands over with ENOSYS.
  const bool listens = filter.processes > 0 && filter.processes != kUncountedProcesses;
  sock_fprog program{static_cast<unsigned short>(filter.program.size()),
                     const_cast<sock_filter*>(filter.program.data())};
  const long loaded = syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                              listens ? SECCOMP_FILTER_FLAG_NEW_LISTENER : 0, &program);
  if (loaded < 0) return -2;
  return listens ? static_cast<int>(loaded) : -1;
}

}  // namespace braq
