// The host's own part of the program's files, one file per platform: host paths, not DOS names.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

// What stands at a name, a symbolic link taken as itself.
enum class EntryKind { None, Directory, RegularFile, Other };

enum class HostOpen { Record, TextIn, TextOut };
// A regular file's descriptor. A text, read or written, is never opened through a link (a
// dangling one is not created through either); a text being written is created when `create`.
// Anything but a regular file stops the run with PathFileAccessError, a refusal with the host's
// error.
int OpenHostFileOrStop(const std::string& hostPath, HostOpen how, bool create);
// The bytes written at an offset: 0 or the host error; a file over a size limit fails as full.
int WriteHostFileAt(int descriptor, const std::string& bytes, std::int64_t offset);
// Removes the file or link itself, never a link's target: 0 or the host error.
int RemoveHostFile(const std::string& hostPath);
// A regular read-only file made writable; a link is never given rights on its target.
void MakeHostFileWritable(const std::string& hostPath);
EntryKind HostEntryKind(const std::string& hostPath);  // a link as itself

}  // namespace braq
