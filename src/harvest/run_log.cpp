/*
 * Keeps one process-wide record of the run, which the Note functions fill in and report from.
 * Counting comes before writing, so the tally is the same with or without a log. WriteLog opens
 * the log on first use and puts the current area in front of the fields, so NoteArea has to come
 * before the lines that should carry its number. NoteImport only stores its words for the end
 * line, which NoteRunEnd writes before it closes the log.
 */
#include "harvest/run_log.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "harvest/harvest.h"
#include "host/console/console.h"
#include "host/files/descriptors.h"

namespace braq {

namespace {

struct RunRecord {
  RunTally tally;
  std::string area = "-";
  std::string import = "WCFILE not run";
  int log = -1;  // the open log; -1 before the first line, or without one
  // Set at the first attempt to open, whatever its outcome, so a log that failed or was closed is
  // not opened again.
  bool logRefused = false;
  bool ended = false;  // the terminal is put back: a line goes to standard error as it is
};

RunRecord gRecord;

void SayOfLog(const std::string& text) {
  if (!gRecord.ended) {
    ReportLine(text);
    return;
  }
  const std::string line = PlainLineText(text) + "\r\n";
  (void)WriteAll(2, line.data(), line.size());
}

// The log is opened with its first line, so a run that writes none touches no file.
bool LogOpen() {
  if (gRecord.log >= 0) return true;
  if (gRecord.logRefused) return false;
  const char* path = std::getenv("BRAQ_LOG");
  gRecord.logRefused = true;
  if (path == nullptr || *path == '\0') return false;
  std::string problem;
  gRecord.log = OpenLogFile(path, problem);
  if (gRecord.log < 0) {
    SayOfLog(std::string("BRAQ_LOG=") + path + ": cannot be opened (" + problem +
             "); the run goes on without it");
    return false;
  }
  return true;
}

void WriteLog(const std::vector<std::string>& fields) {
  if (!LogOpen()) return;
  std::vector<std::string> withArea{"area " + gRecord.area};
  withArea.insert(withArea.end(), fields.begin(), fields.end());
  const std::string line = LogLine(UtcTimeText(), ThisProcessId(), withArea);
  // One write per line: with O_APPEND a second run's lines never come inside it.
  if (WriteAll(gRecord.log, line.data(), line.size()) != 0) {
    SayOfLog("BRAQ_LOG: a line could not be written; the run goes on without the log");
    CloseDescriptor(gRecord.log);
    // logRefused is still set, so later lines are dropped without another message.
    gRecord.log = -1;
  }
}

std::string Counted(const char* what, int count) {
  return std::string(what) + " " + std::to_string(count);
}

}  // namespace

const RunTally& TheRunTally() { return gRecord.tally; }

std::string UtcTimeText() {
  using namespace std::chrono;
  // Rounded down to whole seconds, then to the day; what is left after taking off the day is the
  // time since midnight.
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(time.hours().count()), static_cast<int>(time.minutes().count()),
                static_cast<int>(time.seconds().count()));
  return text;
}

std::string LogLine(const std::string& time, long processId,
                    const std::vector<std::string>& fields) {
  // Process 42 with the fields "area 7" and "end" gives the time, braq[42], area 7 and end, with a
  // tab between neighbours.
  std::string line = time + "\tbraq[" + std::to_string(processId) + "]";
  for (const std::string& field : fields) {
    line += '\t';
    line += PlainLineText(field);
  }
  return line + "\n";
}

void NoteArea(std::int16_t areaNumber) { gRecord.area = std::to_string(areaNumber); }

void NoteDirectory(const std::string& pattern, const std::string& hostDirectory, bool found,
                   int archives) {
  WriteLog({"directory", pattern, hostDirectory,
            found ? Counted("archives", archives) : "not on this host"});
}

void NotePassedOver(const std::string& dosDirectory, const std::string& hostPath) {
  // These files stay outside the archives count, which only NoteArchive raises.
  ++gRecord.tally.passedOver;
  WriteLog({"passed over", dosDirectory, hostPath, "not an 8.3 name"});
}

void NoteArchive(const std::string& dosPath, const std::string& hostPath,
                 const ArchiveResult& result) {
  RunTally& tally = gRecord.tally;
  ++tally.archives;
  // Having an entry does not end the counting: 3 lines with the verdict Undelivered add to both
  // entries and undelivered, while 3 lines with Damaged add to entries alone, because IsProblem is
  // false for them.
  if (result.entryLines > 0) ++tally.entries;
  // notStarted is tested ahead of IsProblem because ReportOfEnd gives such an archive the verdict
  // Failed, which would otherwise count it among the problems.
  if (result.report.verdict == ExtractionVerdict::Undelivered || result.report.notStarted) {
    ++tally.undelivered;
  } else if (IsProblem(result)) {
    ++tally.problems;
  } else if (result.entryLines == 0) {
    ++tally.withoutDescription;
  }
  WriteLog({"archive", dosPath, hostPath, ResultWords(result)});
}

void NoteImport(const std::string& words) { gRecord.import = words; }

void NoteRunEnd(int exitCode) {
  // Set before the end line is written, so trouble with the log from here on is told on plain
  // standard error.
  gRecord.ended = true;
  const RunTally& tally = gRecord.tally;
  WriteLog({"end", gRecord.import, "exit " + std::to_string(exitCode),
            Counted("archives", tally.archives) + ", " + Counted("entries", tally.entries) + ", " +
                Counted("without description", tally.withoutDescription) + ", " +
                Counted("problems", tally.problems) + ", " +
                Counted("undelivered", tally.undelivered) + ", " +
                Counted("passed over", tally.passedOver)});
  if (gRecord.log >= 0) CloseDescriptor(gRecord.log);
  gRecord.log = -1;
}

}  // namespace braq
