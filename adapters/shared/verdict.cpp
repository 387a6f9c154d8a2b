#include "shared/verdict.h"

#include <algorithm>

namespace braq {
namespace {

// The table lists the verdicts from the slightest to the gravest, in rising codes.
int gGravest = static_cast<int>(ExtractionVerdict::Done);

}  // namespace

void NoteVerdict(ExtractionVerdict verdict) {
  gGravest = std::max(gGravest, static_cast<int>(verdict));
}

void ForgetVerdicts() { gGravest = static_cast<int>(ExtractionVerdict::Done); }

int ExitCodeWithVerdicts(int code) {
  if (gGravest == static_cast<int>(ExtractionVerdict::Done)) return code;
  return std::max(gGravest, code);
}

}  // namespace braq
