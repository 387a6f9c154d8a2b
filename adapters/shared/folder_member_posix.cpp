#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shared/folder_member.h"
#include "shared/names.h"

namespace braq {

int OpenFolderMember(const std::string& folder, const std::string& name) {
  const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folderFd < 0) return -1;
  DIR* listing = fdopendir(folderFd);
  if (listing == nullptr) {
    close(folderFd);
    return -1;
  }
  int fd = -1;
  while (const dirent* entry = readdir(listing)) {
    if (!SameIgnoringCase(entry->d_name, name)) continue;
    // Not blocking: a FIFO of the name must not hold the adapter.
    fd = openat(folderFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) break;
    if (fd >= 0) close(fd);
    fd = -1;
  }
  closedir(listing);  // and the folder's descriptor with it
  return fd;
}

}  // namespace braq
