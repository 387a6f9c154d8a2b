// Command lines of any bytes through the built-in interpreter's splitter: words are never empty
// and never hold a blank or a tab, and nothing comes out that was not in the line.
#include "fuzz_check.h"
#include "host/programs/command_words.h"

namespace {

bool HoldsBlank(const std::string& word) { return word.find_first_of(" \t") != std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  const std::string line = FuzzText(data, size);
  const CommandWords split = SplitCommandLine(line);
  std::size_t total = split.inputFrom.size() + split.outputTo.size();
  for (const std::string& word : split.words) {
    FuzzCheck(!word.empty() && !HoldsBlank(word));
    FuzzCheck(line.find(word) != std::string::npos);
    total += word.size();
    IsNullDevice(word);
  }
  FuzzCheck(!HoldsBlank(split.inputFrom) && !HoldsBlank(split.outputTo));
  FuzzCheck(total <= line.size());
  if (!split.outputTo.empty()) FuzzCheck(line.find(split.outputTo) != std::string::npos);
  if (!split.inputFrom.empty()) FuzzCheck(line.find(split.inputFrom) != std::string::npos);
  return 0;
}
