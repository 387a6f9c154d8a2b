// What the DOS view can tell the sysop beside its own answers: how a drive letter comes to be
// (or not) on this host, and the files of a directory that it never shows.
#pragma once

#include <string>
#include <vector>

namespace braq {

// How the drive's letter maps to the host, in words for a line to the sysop: "BRAQ_DRIVE_D is
// not set", "BRAQ_DRIVE_C=/srv/bbs", "BRAQ_DRIVE_D=/mnt/cd, which is no folder"; empty where the
// host's own drives are DOS's (Windows).
std::string DriveMappingWords(char drive);

// The regular files of a host directory whose names end in "." and `extension` (in any case)
// but are no 8.3 name, so that no DOS search ever lists them: their host paths, in the order the
// host lists them.
std::vector<std::string> UnseenFilesOfType(const std::string& hostDirectory,
                                           const std::string& extension);

// The rules under it, on a host name as the DOS view would upper-case it: whether it ends in
// "." and the extension, and whether it is such a name that is no 8.3 name.
bool HasExtension(const std::string& upperCasedName, const std::string& extension);
bool IsUnseenNameOfType(const std::string& upperCasedName, const std::string& extension);

}  // namespace braq
