// The run's record: what came of each directory and archive, counted for the exit status and
// written, when BRAQ_LOG names a file, as one line each to that log, with a line for the end.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace braq {

struct ArchiveResult;
struct ProgramEnd;

struct RunTally {
  int archives = 0;
  int entries = 0;
  int withoutDescription = 0;  // no description in the archive, nothing wrong said
  int problems = 0;            // damaged, over a limit, encrypted, the extractor failed
  int undelivered = 0;         // a host reason kept a description out, or its extractor unstarted
  int passedOver = 0;          // a file of the type whose name is no 8.3 name
};

const RunTally& TheRunTally();

void NoteArea(std::int16_t areaNumber);
void NoteDirectory(const std::string& pattern, const std::string& hostDirectory, bool found,
                   int archives);
void NotePassedOver(const std::string& dosDirectory, const std::string& hostPath);
void NoteArchive(const std::string& dosPath, const std::string& hostPath,
                 const ArchiveResult& result);
// WCFILE's end: "WCFILE 0", "WCFILE not started" ...
void NoteImport(const std::string& words);
// The end line, once the exit code is known. Nothing is written without BRAQ_LOG.
void NoteRunEnd(int exitCode);

// One line of the log as written: the time (UTC), the process id and the fields, separated by
// tabs, each field as PlainLineText has it.
std::string LogLine(const std::string& time, long processId,
                    const std::vector<std::string>& fields);

// The time in UTC as "2026-01-05T03:00:01Z".
std::string UtcTimeText();

// The host's part: this process's id, and the log file opened for appending whole lines beside
// other writers (a descriptor, or -1 with the host's error text).
long ThisProcessId();
int OpenLogFile(const std::string& path, std::string& problem);

}  // namespace braq
