/*
 * Looks at the environment and at one directory of the host, changing neither, and answers a
 * failure with words or an empty list instead of ending the run.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>

#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/dos_view_notes.h"

namespace braq {

std::string DriveMappingWords(char drive) {
  const std::string variable = std::string("BRAQ_DRIVE_") + drive;
  const char* value = std::getenv(variable.c_str());
  if (value == nullptr)
    return variable + (drive == 'C' ? " is not set, so C: is /" : " is not set");
  struct stat status {};
  // stat follows links, so a link to a folder counts as a folder; a path that cannot be examined
  // is reported as none.
  const bool folder = stat(value, &status) == 0 && S_ISDIR(status.st_mode);
  return variable + "=" + value + (folder ? "" : ", which is no folder");
}

std::vector<std::string> UnseenFilesOfType(const std::string& hostDirectory,
                                           const std::string& extension) {
  std::vector<std::string> unseen;
  DIR* listing = opendir(hostDirectory.c_str());
  if (listing == nullptr) return unseen;
  while (const dirent* entry = readdir(listing)) {
    if (!IsUnseenNameOfType(UpperCase(entry->d_name), extension)) continue;
    const std::string path = HostPathIn(hostDirectory, entry->d_name);
    struct stat status {};
    // lstat does not follow links, so a symbolic link is left out even when it leads to a regular
    // file.
    if (lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) unseen.push_back(path);
  }
  closedir(listing);
  return unseen;
}

}  // namespace braq
