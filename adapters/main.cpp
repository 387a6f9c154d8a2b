#include <string>
#include <vector>

#include "tools/tool_extraction.h"

int main(int argc, char** argv) {
  std::vector<std::string> words = braq::AdapterArguments(argc, argv);
  std::vector<char*> args;
  for (std::string& word : words) args.push_back(word.data());
  args.push_back(nullptr);
  const int count = static_cast<int>(words.size());
#if defined(BRAQ_ADAPTER_READS_ITSELF)
  return braq::RunReadingAdapter(BRAQ_ADAPTER_NAME, count, args.data());
#elif defined(BRAQ_ADAPTER_READS_HYP)
  return braq::RunHypAdapter(BRAQ_ADAPTER_NAME, count, args.data());
#else
  return braq::RunAdapter(BRAQ_ADAPTER_NAME, count, args.data());
#endif
}
