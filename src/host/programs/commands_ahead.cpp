/*
 * Reads a job count strictly, since strtol alone would accept leading blanks, a sign or trailing
 * text as in "4x".
 */
#include <algorithm>
#include <cstdlib>

#include "host/programs/commands_ahead.h"

namespace braq {

int ReadCommandJobs(const char* text) {
  if (text == nullptr || *text < '1' || *text > '9') return 0;
  char* end = nullptr;
  const long jobs = std::strtol(text, &end, 10);
  if (*end != '\0') return 0;
  return static_cast<int>(std::min<long>(jobs, kMostCommandJobs));
}

}  // namespace braq
