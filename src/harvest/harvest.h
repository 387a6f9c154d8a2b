// Per archive: the extractor, the description it leaves, the entry, the ESC poll.
#pragma once

#include <string>

#include "host/programs/command_words.h"

namespace braq {

struct ArchiveList;

// The description files an extractor leaves in the current directory: FILE_ID.DIZ is read
// first, with bytes 128 to 255 dropped; DESC.SDI as it stands.
inline constexpr const char* kDizName = "FILE_ID.DIZ";
inline constexpr const char* kSdiName = "DESC.SDI";

enum class HarvestEnd { AllArchivesDone, AbortedByUser };

// Runs the extractor on each archive of the list and appends the entries; ESC,
// looked at after each archive, ends it early.
HarvestEnd HarvestDescriptions(const ArchiveList& list, const std::string& harvestPath,
                               const std::string& extractorCommand);

// The extractor's command line for one archive; the archive's path and name come from outside.
CommandParts ExtractorLine(const std::string& extractorCommand, const std::string& harvestPath,
                           const std::string& archiveName);

// A description file's presence as the harvest tests it: the first match of
// the name is the name itself. Anything at that name that is not a regular
// file or a directory (a symbolic link, a device) is never opened: it is
// removed, the link itself and never its target, and counts as absent.
bool DescriptionFilePresent(const std::string& name);

// Deletes a description file in the current directory, read-only or not.
void RemoveDescriptionFile(const std::string& name);

// Deletes what a stopped run left of either description file.
void RemoveLeftoverDescriptions();

}  // namespace braq
