#include <string>

#include "host/console/keyboard.h"
#include "host/console/terminal.h"

namespace braq {

namespace {

// Keys read but not yet asked for: the console gives whole PC keys, 0 and a scan code for one
// without a character; redirected input gives bytes, each a key of its own.
std::string keptKeys;

}  // namespace

void KeepTypedBytes(const std::string& bytes) { keptKeys += bytes; }

void DiscardTypedKeys() {
  keptKeys.clear();
  FlushKeyboardInput();
}

std::string PollKey() {
  if (keptKeys.empty()) keptKeys = ReadKeyboardBytes(0);
  if (keptKeys.empty()) return {};
  const bool twoBytes =
      TheConsoleFlags().inputIsConsole && keptKeys[0] == '\0' && keptKeys.size() >= 2;
  const std::size_t length = twoBytes ? 2 : 1;
  std::string key = keptKeys.substr(0, length);
  keptKeys.erase(0, length);
  return key;
}

void WaitForAnyKey() {
  while (keptKeys.empty() && !KeyboardInputEnded()) keptKeys += ReadKeyboardBytes(-1);
  DiscardTypedKeys();
}

}  // namespace braq
