/*
 * Keeps the program's argument words from the start of the run and gives them back as one
 * upper-cased text.
 */
#include "host/session/program_arguments.h"

#include "host/files/dos_names.h"

namespace braq {

namespace {
std::vector<std::string> gNotedWords;
}  // namespace

void NoteProgramArguments(int argc, char** argv) {
  // With argc 0 there is no name to skip, so the range is empty.
  gNotedWords.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string ProgramArgumentsText() { return JoinProgramArguments(gNotedWords); }

std::string JoinProgramArguments(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    // Empty words keep their separator: A, an empty word and B give two blanks between.
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  const auto first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCase(joined.substr(first));
}

}  // namespace braq
