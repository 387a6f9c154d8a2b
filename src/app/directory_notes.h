// What the sysop hears of each directory of the area beside the screen's own texts, on standard
// error, and the log's line for it.
#pragma once

#include <string>

namespace braq {

// Before the listing: a pattern on a drive this host lacks is said, with the setting that would
// map it (the listing then ends the run with "Device unavailable").
void NoteDriveBeforeListing(const std::string& pattern);

// After the listing of `archives` archives: a directory this host lacks, with the host path it
// became, and each file of the type passed over for a name that is no 8.3 name.
void NoteListedDirectory(const std::string& pattern, const std::string& archiveType, int archives);

}  // namespace braq
