// The directory operations of the program: searching for files, deleting them, and what stands
// at a name. Names are DOS names, resolved through the DOS view.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host/files/dos_view.h"
#include "host/files/host_files.h"

namespace braq {

// A directory search of ordinary files. Each search is a value of its own, so
// looking for one name never disturbs a listing in progress.
struct DirectorySearch {
  std::vector<std::string> names;  // the matches, as the DOS view lists them
  std::size_t next = 0;
  std::vector<CaseVariants> caseVariants;  // DOS names that several host names fold to
};
// A pattern no DOS path may be, or one on a drive that does not exist, ends the run (BadFileName,
// DeviceUnavailable); so it does for every DOS name below.
DirectorySearch StartDirectorySearchOrStop(const std::string& pattern);
// The next match; the empty text ends the matches.
std::string FindNextMatch(DirectorySearch& search);
// The first match of a search of its own.
std::string FindFirstMatch(const std::string& pattern);

// Deletes every ordinary file that matches. No match: FileNotFound; a read-only match:
// PathFileAccessError; a directory that is not there: PathNotFound.
void DeleteFiles(const std::string& name);

// Gives a read-only file its write permission back, so that it can be deleted.
void MakeWritableOrStop(const std::string& name);

// What stands at a DOS name, a symbolic link taken as itself.
EntryKind EntryKindAtOrStop(const std::string& name);

// Removes whatever stands at a DOS name, a link itself and never its target.
void RemoveEntryOrStop(const std::string& name);

}  // namespace braq
