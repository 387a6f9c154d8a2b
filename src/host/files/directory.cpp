/*
 * Resolves DOS names to host paths through the DOS view, then lists, deletes or inspects what
 * stands there. Wildcard work goes through FindMatchingFilesOrStop and so sees ordinary files
 * only, while EntryPath looks one name up literally and can also reach a directory or a link. A
 * search reads the host directory once, at its start; FindNextMatch then hands out the stored
 * names.
 */
#include "host/files/directory.h"

#include <optional>
#include <utility>

#include "host/files/dos_view.h"
#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// The host path of the entry a DOS name stands for, none when nothing is there.
std::optional<std::string> EntryPath(const std::string& name) {
  const DosPlace place = FindDosPlaceOrStop(name);
  // An empty name means that the path names a directory itself, as "C:\" does, so there is no
  // entry to look up.
  if (!place.directoryFound || place.name.empty()) return std::nullopt;
  const std::optional<std::string> hostName = FindHostName(place.directory, place.name);
  if (!hostName) return std::nullopt;
  return HostPathIn(place.directory, *hostName);
}

}  // namespace

DirectorySearch StartDirectorySearchOrStop(const std::string& pattern) {
  DosMatches found = FindMatchingFilesOrStop(pattern);
  DirectorySearch search;
  search.names.reserve(found.matches.size());
  for (DosMatch& match : found.matches) search.names.push_back(std::move(match.dosName));
  search.caseVariants = std::move(found.caseVariants);
  return search;
}

std::string FindNextMatch(DirectorySearch& search) {
  if (search.next >= search.names.size()) {
    // Resetting the spent search means that a further call finds no names and returns the empty
    // text again.
    search = DirectorySearch{};
    return std::string();
  }
  return std::move(search.names[search.next++]);
}

std::string FindFirstMatch(const std::string& pattern) {
  DirectorySearch search = StartDirectorySearchOrStop(pattern);
  return FindNextMatch(search);
}

void DeleteFiles(const std::string& name) {
  const DosMatches found = FindMatchingFilesOrStop(name);
  if (!found.place.directoryFound) RunTimeStop(RunError::PathNotFound);
  if (found.matches.empty()) RunTimeStop(RunError::FileNotFound);
  // All matches are checked before the first is removed: one read-only file among ten ends the run
  // with all ten still there.
  for (const DosMatch& match : found.matches) {
    if (IsReadOnlyFile(HostPathIn(found.place.directory, match.hostName)))
      RunTimeStop(RunError::PathFileAccessError);
  }
  for (const DosMatch& match : found.matches) {
    const int error = RemoveHostFile(HostPathIn(found.place.directory, match.hostName));
    if (error != 0) StopForHostError(error);
  }
}

void MakeWritableOrStop(const std::string& name) {
  const DosMatches found = FindMatchingFilesOrStop(name);
  for (const DosMatch& match : found.matches) {
    // A refusal here shows at the delete that follows, as the read-only file it is.
    MakeHostFileWritable(HostPathIn(found.place.directory, match.hostName));
  }
}

EntryKind EntryKindAtOrStop(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  return path ? HostEntryKind(*path) : EntryKind::None;
}

void RemoveEntryOrStop(const std::string& name) {
  const std::optional<std::string> path = EntryPath(name);
  if (!path) return;
  const int error = RemoveHostFile(*path);
  // An error that maps to FileNotFound means that the entry went away after the lookup, which is
  // the result wanted here.
  if (error != 0 && RunTimeErrorFromHost(error) != RunError::FileNotFound) StopForHostError(error);
}

}  // namespace braq
