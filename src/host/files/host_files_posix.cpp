// The POSIX calls under the program's files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "host/files/descriptors.h"
#include "host/files/host_files.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

int OpenHostFileOrStop(const std::string& hostPath, HostOpen how, bool create) {
  // A text is never read or written through a link, nor held up by a pipe that nobody writes to.
  const int flags = how == HostOpen::Record ? O_RDONLY | O_CLOEXEC
                    : how == HostOpen::TextIn
                        ? O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK
                        : O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0);
  const int descriptor = OpenDescriptor(hostPath.c_str(), flags, 0666);
  if (descriptor < 0) StopForHostError(errno);
  // DOS refuses to open a directory or a device as a file.
  struct stat status {};
  if (fstat(descriptor, &status) != 0) {
    const int error = errno;
    close(descriptor);
    StopForHostError(error);
  }
  if (!S_ISREG(status.st_mode)) {
    close(descriptor);
    RunTimeStop(RunError::PathFileAccessError);
  }
  return descriptor;
}

int WriteHostFileAt(int descriptor, const std::string& bytes, std::int64_t offset) {
  // A file over the size limit must fail with EFBIG, not end the process.
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &before);
  const int error = WriteAllAt(descriptor, bytes.data(), bytes.size(), offset);
  sigaction(SIGXFSZ, &before, nullptr);
  return error;
}

// A symbolic link goes, never what it points to.
int RemoveHostFile(const std::string& hostPath) {
  return unlink(hostPath.c_str()) != 0 ? errno : 0;
}

void MakeHostFileWritable(const std::string& hostPath) {
  struct stat status {};
  if (lstat(hostPath.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return;
  if ((status.st_mode & S_IWUSR) == 0)
    (void)chmod(hostPath.c_str(), (status.st_mode & 07777) | S_IWUSR);
}

EntryKind HostEntryKind(const std::string& hostPath) {
  struct stat status {};
  if (lstat(hostPath.c_str(), &status) != 0) {
    if (errno == ENOENT) return EntryKind::None;
    StopForHostError(errno);
  }
  if (S_ISDIR(status.st_mode)) return EntryKind::Directory;
  return S_ISREG(status.st_mode) ? EntryKind::RegularFile : EntryKind::Other;
}

}  // namespace braq
