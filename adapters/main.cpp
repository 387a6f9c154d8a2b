// Every adapter's one start. Its name, the extractor's command word it is built with
// (BRAQ_ADAPTER_NAME), gives its kind in the extractors' table, and each kind has its work.
#include <string>
#include <vector>

#include "harvest/extractors.h"
#include "jail/jail.h"
#include "readers/hyp_reader.h"
#include "readers/member_reader.h"
#include "server/serving.h"
#include "shared/adapter_call.h"
#include "shared/uncaught.h"
#include "shared/verdict.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

using Extraction = int (*)(const char* adapter, const AdapterCall& call);

constexpr Extraction ExtractionOf(ExtractorKind kind) {
  switch (kind) {
    case ExtractorKind::Reader: return ExtractByReading;
    case ExtractorKind::Hyp: return ExtractFromHyp;
    case ExtractorKind::Tool: break;
  }
  return ExtractWithTool;
}

// Chosen as the adapter is built, so that it holds its own kind's work only (the tools' adapters
// no libarchive); a name the extractors' table lacks does not build.
constexpr const char* kAdapter = BRAQ_ADAPTER_NAME;
constexpr ExtractorKind kKind = ExtractorNamed(kAdapter)->kind;
constexpr Extraction kExtract = ExtractionOf(kKind);

int RunAdapter(int argc, char** argv) {
  int exitCode = 0;
  if (ServeExtractions(kAdapter, kKind, argc, exitCode)) return exitCode;
  const std::vector<std::string> words = AdapterArguments(argc, argv);
  if constexpr (kKind == ExtractorKind::Reader) {
    if (RunAsScanChild(kAdapter, words, exitCode)) return exitCode;
  }
  AdapterCall call;
  if (!ReadCall(kAdapter, words, call, exitCode)) return exitCode;
  StartArchiveClock();
  return ExitCodeWithVerdicts(kExtract(kAdapter, call));
}

}  // namespace
}  // namespace braq

int main(int argc, char** argv) {
  return braq::ExitCodeCatching(braq::kAdapter, [&] { return braq::RunAdapter(argc, argv); });
}
