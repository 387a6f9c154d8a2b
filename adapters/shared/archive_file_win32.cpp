/*
 * Opens the archive through the host's descriptor layer and accepts it only if the handle is a
 * disk file whose length can be read; on success the caller owns the descriptor.
 */
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "host/files/descriptors.h"
#include "host/session/host_errors.h"
#include "shared/archive_file.h"

namespace braq {

int OpenArchive(const char* adapter, const std::string& archive, std::int64_t& length) {
  const int fd = OpenDescriptor(archive.c_str(), O_RDONLY);
  // Taken before any other call can replace the error; 0 when the open succeeded.
  const int error = fd < 0 ? LastHostError() : 0;
  const bool file =
      fd >= 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
  if (file && FileSizeOf(fd, length) == 0) return fd;
  std::fprintf(stderr, "%s: %s: %s\n", adapter, archive.c_str(),
               fd < 0 ? HostErrorText(error).c_str() : "not a file");
  if (fd >= 0) CloseDescriptor(fd);
  return -1;
}

}  // namespace braq
