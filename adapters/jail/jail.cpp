/*
 * Turns a run stopped by the wall clock into an over-limit verdict and a message; other runs pass
 * silently.
 */
#include "jail/jail.h"

#include <cstdio>

#include "shared/verdict.h"

namespace braq {

bool RanOutOfTime(const char* adapter, const std::string& archive, const JailedEnd& end) {
  if (!end.timedOut) return false;
  NoteVerdict(ExtractionVerdict::OverLimit);
  std::fprintf(stderr, "%s: %s: stopped after %u s; nothing extracted\n", adapter, archive.c_str(),
               kWallSeconds);
  return true;
}

}  // namespace braq
