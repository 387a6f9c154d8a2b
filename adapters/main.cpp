// Every adapter's one start. Its name, the extractor's command word it is built with
// (BRAQ_ADAPTER_NAME), gives its kind in the extractors' table, and each kind has its work.
#include <string>
#include <vector>

#include "harvest/extractors.h"
#include "jail/jail.h"
#include "readers/hyp_reader.h"
#include "readers/member_reader.h"
#include "shared/adapter_call.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

struct KindWork {
  ExtractorKind kind;
  int (*extract)(const char* adapter, const AdapterCall& call);
  // A start by the adapter itself rather than by the harvest, where the kind has one.
  bool (*ownStart)(const char* adapter, const std::vector<std::string>& words, int& exitCode);
};

constexpr KindWork kKindWork[] = {
    {ExtractorKind::Tool, ExtractWithTool, nullptr},
    {ExtractorKind::Reader, ExtractByReading, RunAsScanChild},
    {ExtractorKind::Hyp, ExtractFromHyp, nullptr},
};

const KindWork* WorkOf(const char* adapter) {
  const Extractor* extractor = ExtractorNamed(adapter);
  for (const KindWork& work : kKindWork)
    if (extractor != nullptr && work.kind == extractor->kind) return &work;
  return nullptr;
}

int RunAdapter(const char* adapter, int argc, char** argv) {
  const std::vector<std::string> words = AdapterArguments(argc, argv);
  const KindWork* work = WorkOf(adapter);
  if (work == nullptr) {
    SayUnknownAdapter(adapter);
    return 2;
  }
  int exitCode = 0;
  if (work->ownStart != nullptr && work->ownStart(adapter, words, exitCode)) return exitCode;
  AdapterCall call;
  if (!ReadCall(adapter, words, call, exitCode)) return exitCode;
  StartArchiveClock();
  return work->extract(adapter, call);
}

}  // namespace
}  // namespace braq

int main(int argc, char** argv) { return braq::RunAdapter(BRAQ_ADAPTER_NAME, argc, argv); }
