/*
 * The command line is noted once at the start, then handed out as one upper-case text or as the
 * name the program was started by.
 */
#include "host/program_arguments.h"

#include "host/dos_names.h"

namespace braq {

namespace {
// Both stay empty until NoteProgramArguments has run.
std::string startedAs;
std::vector<std::string> notedWords;
}  // namespace

void NoteProgramArguments(int argc, char** argv) {
  startedAs = argc > 0 && argv[0] != nullptr ? argv[0] : "";
  // With argc 0 the range is empty, and argv[0] is not skipped.
  notedWords.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ProgramArgumentsText() { return JoinProgramArguments(notedWords); }

std::string JoinProgramArguments(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  // Empty first words leave leading spaces: "", "a", "b" join to " a b" and give "A B".
  const auto first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCase(joined.substr(first));
}

std::string ProgramAsStarted() { return startedAs; }

}  // namespace braq
