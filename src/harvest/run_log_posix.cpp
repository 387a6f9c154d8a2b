/*
 * Gives the run log its process id and descriptor on POSIX hosts; O_CLOEXEC keeps the log out of
 * the programs the run executes.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "harvest/run_log.h"
#include "host/files/descriptors.h"

namespace braq {

long ThisProcessId() { return static_cast<long>(getpid()); }

int OpenLogFile(const std::string& path, std::string& problem) {
  const int log = OpenDescriptor(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (log < 0) problem = std::strerror(errno);
  return log;
}

}  // namespace braq
