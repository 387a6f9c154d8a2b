#include <string>

#include "host/console/keyboard.h"
#include "host/console/terminal.h"

namespace braq {

namespace {

// Keys read but not yet asked for: the console gives whole PC keys, 0 and a scan code for one
// without a character; redirected input gives bytes, each a key of its own.
std::string gKeptKeys;

}  // namespace

void KeepTypedBytes(const std::string& bytes) { gKeptKeys += bytes; }

void DiscardTypedKeys() {
  gKeptKeys.clear();
  FlushKeyboardInput();
}

std::string PollKey() {
  if (gKeptKeys.empty()) gKeptKeys = ReadKeyboardBytes(0);
  if (gKeptKeys.empty()) return {};
  const bool twoBytes =
      TheConsoleFlags().inputIsConsole && gKeptKeys[0] == '\0' && gKeptKeys.size() >= 2;
  const std::size_t length = twoBytes ? 2 : 1;
  std::string key = gKeptKeys.substr(0, length);
  gKeptKeys.erase(0, length);
  return key;
}

void WaitForAnyKey() {
  while (gKeptKeys.empty() && !KeyboardInputEnded()) gKeptKeys += ReadKeyboardBytes(-1);
  DiscardTypedKeys();
}

}  // namespace braq
