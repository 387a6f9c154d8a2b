#include <string>

#include "host/console/key_decoder.h"
#include "host/console/keyboard.h"
#include "host/console/terminal.h"

namespace braq {

namespace {

// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kSequenceWaitMilliseconds = 40;

std::string keptBytes;

}  // namespace

void KeepTypedBytes(const std::string& bytes) { keptBytes += bytes; }

void DiscardTypedKeys() {
  keptBytes.clear();
  FlushKeyboardInput();
}

std::string PollKey() {
  if (!TheConsoleFlags().inputIsConsole) {
    // Redirected input: every byte is a key of its own, ESC included.
    if (keptBytes.empty()) return ReadKeyboardBytes(0);
    std::string key = keptBytes.substr(0, 1);
    keptBytes.erase(0, 1);
    return key;
  }
  keptBytes += ReadKeyboardBytes(0);
  while (!keptBytes.empty()) {
    DecodedKey decoded = DecodeKey(keptBytes, true);
    if (decoded.consumed == 0) {
      const std::string more = ReadKeyboardBytes(kSequenceWaitMilliseconds);
      if (!more.empty()) {
        keptBytes += more;
        continue;
      }
      decoded = DecodeKey(keptBytes, false);
    }
    keptBytes.erase(0, decoded.consumed);
    if (!decoded.key.empty()) return decoded.key;
  }
  return {};
}

void WaitForAnyKey() {
  while (keptBytes.empty() && !KeyboardInputEnded()) keptBytes += ReadKeyboardBytes(-1);
  // The rest of a key's sequence may come a moment later; it is part of the same key.
  while (!ReadKeyboardBytes(kSequenceWaitMilliseconds).empty()) {
  }
  DiscardTypedKeys();
}

}  // namespace braq
