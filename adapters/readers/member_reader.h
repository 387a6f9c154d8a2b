// PKUNZIP (ZIP) and LHA (LZH): the adapter reads the archive itself, with libarchive, parsing
// it only in the jail, and hands the members libarchive cannot decode, or cannot reach past an
// LZH header it refuses, to a tool (tool_extraction.h).
#pragma once

#include <string>
#include <vector>

#include "jail/jail.h"
#include "readers/member_scan.h"
#include "shared/adapter_call.h"

namespace braq {

// Gives the exit code.
int ExtractByReading(const char* adapter, const AdapterCall& call);

// A reading adapter and the format it reads.
struct Reader {
  const char* adapter;
  ArchiveFormat format;
};

// The reader of `adapter`; nullptr, with a line on stderr, for any other adapter.
const Reader* FindReader(const char* adapter);

// True when the jailed scan ended on its own (exit code 0, 1 or a verdict's); else false, with the
// line on stderr that says what stopped it. `reportSound`: what it reported could be read.
bool ScanEnded(const char* adapter, const std::string& archive, const JailedEnd& end,
               bool reportSound = true);

// The end of the work once the kept copies are delivered (`found`: a whole copy of that name
// was), with the walk's exit code `result`: the tool reads what the walk handed over to it, the
// asked names it found nothing of. Gives the exit code.
int ExtractTheRestWithTool(const char* adapter, const AdapterCall& call, HandOver handOver,
                           const std::vector<bool>& found, int result);

// POSIX, in an extraction server's worker already jailed as the parsing is: the archive read for
// the asked names into memory files that can be sealed. Per asked name the descriptor of its last
// whole copy, or -1; the exit code the jailed child would have ended with (1 when the copies
// cannot be kept, with that line).
struct ServedScan {
  int exitCode = 1;
  HandOver handOver = HandOver::None;
  std::vector<int> kept;
};
ServedScan ScanForServer(const char* adapter, const AdapterCall& call, int archiveFd);

// POSIX: reads a small archive of the adapter's format, made by us, and keeps nothing of it: an
// extraction server and each of its workers do so before they are given an upload.
void WarmUpReader(const char* adapter);

// Windows parses the archive in a second start of the adapter: true, with that start's exit
// code once it has done its work, when `words` are such a start's. POSIX parses in a forked
// child (RunJailed) and is never started so.
bool RunAsScanChild(const char* adapter, const std::vector<std::string>& words, int& exitCode);

}  // namespace braq
