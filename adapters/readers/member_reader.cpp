/*
 * Holds the steps around a jailed scan that do not depend on the platform. FindReader picks the
 * format to parse, ScanEnded decides whether the scan's results may be used, and
 * ExtractTheRestWithTool runs last, passing on what the scan left over and settling the exit code.
 */
#include "readers/member_reader.h"

#include <algorithm>
#include <cstdio>

#include "host/files/descriptors.h"
#include "shared/verdict.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

const Reader kReaders[] = {{"PKUNZIP", ArchiveFormat::Zip}, {"LHA", ArchiveFormat::Lha}};

}  // namespace

const Reader* FindReader(const char* adapter) { return AdapterRow(kReaders, adapter); }

bool ScanEnded(const char* adapter, const std::string& archive, const JailedEnd& end,
               bool reportSound) {
  if (RanOutOfTime(adapter, archive, end)) return false;
  // A code that is neither 0, 1 nor a verdict's means the reader was stopped, so nothing it left
  // is used.
  const bool ownCode = end.status == 0 || end.status == 1 ||
                       VerdictOfExitCode(end.status) != ExtractionVerdict::Failed;
  if (end.startError == 0 && reportSound && end.status >= 0 && ownCode) {
    // The scan's child said its problems in its own lines; its verdict is this adapter's too.
    NoteVerdict(VerdictOfExitCode(end.status));
    return true;
  }
  const std::string why = end.startError != 0 ? HostErrorText(end.startError)
                          : !reportSound      ? "its report was unreadable"
                                              : "the reader was stopped";
  std::fprintf(stderr, "%s: %s: reading failed (%s); nothing extracted\n", adapter, archive.c_str(),
               why.c_str());
  return false;
}

int ExtractTheRestWithTool(const char* adapter, const AdapterCall& call, HandOver handOver,
                           const std::vector<bool>& found, int result) {
  if (handOver == HandOver::None) return result;
  AdapterCall rest{call.archive, {}};
  // `found` runs parallel to `call.names` and needs an entry for each name.
  for (std::size_t i = 0; i < call.names.size(); ++i)
    if (!found[i]) rest.names.push_back(call.names[i]);
  if (rest.names.empty()) return result;
  const int toolResult = ExtractWithTool(adapter, rest);
  // Handed over whole, the archive is the tool's alone; else each judged its own members.
  return handOver == HandOver::Archive ? toolResult : std::max(result, toolResult);
}

}  // namespace braq
