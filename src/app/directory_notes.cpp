/*
 * Asks FindDosPlace what a pattern means on this host and turns the answer into report lines and
 * log notes. One function runs before a directory is listed and one after; neither keeps state, so
 * each looks the pattern up again.
 */
#include "app/directory_notes.h"

#include "harvest/run_log.h"
#include "host/console/console.h"
#include "host/files/dos_names.h"
#include "host/files/dos_view.h"
#include "host/files/dos_view_notes.h"

namespace braq {

namespace {

// A pattern with no drive letter falls on the current drive; "c:\X\*.ZIP" gives C.
char DriveOf(const std::string& pattern) {
  if (pattern.size() >= 2 && pattern[1] == ':') return UpperCase(pattern.substr(0, 1))[0];
  return FindCurrentPlace().drive;
}

std::string InParentheses(const std::string& words) {
  return words.empty() ? std::string() : " (" + words + ")";
}

}  // namespace

void NoteDriveBeforeListing(const std::string& pattern) {
  if (FindDosPlace(pattern).refusal != DosRefusal::NoSuchDrive) return;
  const char drive = DriveOf(pattern);
  ReportLine(std::string("Drive ") + drive + ": of " + pattern + " does not exist on this host" +
             InParentheses(DriveMappingWords(drive)));
}

void NoteListedDirectory(const std::string& pattern, const std::string& archiveType, int archives) {
  const DosPlace place = FindDosPlace(pattern);
  // Relies on the name being the pattern's tail: "C:\FILES\*.ZIP" less the 5 characters of "*.ZIP"
  // leaves "C:\FILES\".
  const std::string dosDirectory = pattern.substr(0, pattern.size() - place.name.size());
  if (!place.directoryFound) {
    ReportLine(dosDirectory + " is " + place.directory + " on this host, which does not exist" +
               InParentheses(DriveMappingWords(DriveOf(pattern))));
  } else {
    for (const std::string& hostPath : UnseenFilesOfType(place.directory, archiveType)) {
      ReportLine(hostPath + ": passed over, its name is no 8.3 name");
      NotePassedOver(dosDirectory, hostPath);
    }
  }
  NoteDirectory(pattern, place.directory, place.directoryFound, archives);
}

}  // namespace braq
