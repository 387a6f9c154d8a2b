/*
 * A child program's error output is gathered into lines up to a byte limit, its end is put into
 * words, and its time limit is read from the environment. TakeErrorBytes may be called for each
 * piece as it arrives; FinishErrorLines then closes the last line and empties the collector.
 */
#include "host/programs/child_programs.h"

#include <cstdlib>
#include <utility>

#include "host/console/console.h"
#include "host/console/terminal.h"

namespace braq {

namespace {

// Half an hour: more than any board's file program needs, less than a night.
constexpr int kHeadlessTimeLimitSeconds = 1800;
// A year is 31,536,000 seconds, which fits a 32-bit int, so the later cast loses nothing.
constexpr long kLongestTimeLimitSeconds = 24L * 60 * 60 * 365;

}  // namespace

void TakeErrorBytes(ErrorLines& into, const char* bytes, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    // Line ends count towards the limit too. With room for 4 of 10 bytes, 4 are taken and 6 are
    // added to dropped.
    if (into.kept >= kMostErrorBytes) {
      into.dropped += length - i;
      return;
    }
    ++into.kept;
    if (bytes[i] != '\n') {
      into.partial += bytes[i];
      continue;
    }
    // The partial line outlives the call, so a CR LF split between two pieces still loses its CR.
    if (!into.partial.empty() && into.partial.back() == '\r') into.partial.pop_back();
    into.lines.push_back(std::move(into.partial));
    into.partial.clear();
  }
}

std::vector<std::string> FinishErrorLines(ErrorLines& from) {
  // The output may end without a line feed: "abc" and a CR gives "abc", and a lone CR gives no
  // line.
  if (from.partial.ends_with('\r')) from.partial.pop_back();
  if (!from.partial.empty()) from.lines.push_back(std::move(from.partial));
  if (from.dropped > 0)
    from.lines.push_back(std::to_string(from.dropped) + " more bytes of messages dropped");
  std::vector<std::string> lines = std::move(from.lines);
  from = ErrorLines{};
  return lines;
}

// The code's meaning follows the kind: an exit code, a signal number or the seconds allowed.
std::string ProgramEndWords(const ProgramEnd& end) {
  switch (end.kind) {
    case ProgramEndKind::Exited: return "ended with exit code " + std::to_string(end.code);
    case ProgramEndKind::Signalled: return "was ended by signal " + std::to_string(end.code);
    case ProgramEndKind::TimedOut:
      return "was ended after " + std::to_string(end.code) +
             " s, the time limit (BRAQ_PROGRAM_TIMEOUT)";
    case ProgramEndKind::NotStarted: break;
  }
  return "could not be started";
}

TimeLimitSetting ReadTimeLimitSetting(const char* text, bool inputIsConsole) {
  TimeLimitSetting setting;
  if (!inputIsConsole) setting.seconds = kHeadlessTimeLimitSeconds;
  if (text == nullptr || *text == '\0') return setting;
  char* end = nullptr;
  const long seconds = std::strtol(text, &end, 10);
  // strtol accepts a sign and skips spaces, so "-0" would otherwise pass as 0. "90s" fails at the
  // s, and an overflowing number comes back above the limit.
  if (*end != '\0' || seconds < 0 || seconds > kLongestTimeLimitSeconds || *text == '-' ||
      *text == '+' || *text == ' ') {
    setting.valid = false;
    return setting;
  }
  // Zero switches the limit off, even without a console.
  setting.seconds = seconds == 0 ? std::nullopt : std::optional<int>(static_cast<int>(seconds));
  return setting;
}

std::optional<int> ProgramTimeLimit() {
  // The statics are set at the first call, so later changes to the environment have no effect and
  // a bad value is reported once.
  static const char* const kText = std::getenv("BRAQ_PROGRAM_TIMEOUT");
  static const TimeLimitSetting kSetting =
      ReadTimeLimitSetting(kText, TheConsoleFlags().inputIsConsole);
  static bool said = false;
  if (!kSetting.valid && !said) {
    said = true;
    ReportLine(std::string("BRAQ_PROGRAM_TIMEOUT=") + kText +
               " is no number of seconds; the default holds");
  }
  return kSetting.seconds;
}

}  // namespace braq
