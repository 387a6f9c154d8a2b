/*
 * Keeps the program's arguments in one list and joins them into a command tail on request; before
 * they are noted, the tail is empty.
 */
#include "host/command_tail.h"

#include "host/dos_names.h"

namespace braq {

namespace {
std::vector<std::string> noted_words;
}

void NoteArguments(int argc, char** argv) {
  // With argc at 0 there is no name to skip, and the range is empty.
  noted_words.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
}

std::string CommandTail() { return FormCommandTail(noted_words); }

std::string FormCommandTail(const std::vector<std::string>& words) {
  std::string joined;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += words[i];
  }
  const auto first = joined.find_first_not_of(' ');
  return first == std::string::npos ? std::string() : UpperCase(joined.substr(first));
}

}  // namespace braq
