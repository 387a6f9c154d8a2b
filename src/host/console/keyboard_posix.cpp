#include <string>

#include "host/console/key_decoder.h"
#include "host/console/keyboard.h"
#include "host/console/terminal.h"

namespace braq {

namespace {

// How long a lone ESC waits for the rest of a key's sequence.
constexpr int kSequenceWaitMilliseconds = 40;

std::string gKeptBytes;

}  // namespace

void KeepTypedBytes(const std::string& bytes) { gKeptBytes += bytes; }

void DiscardTypedKeys() {
  gKeptBytes.clear();
  FlushKeyboardInput();
}

std::string PollKey() {
  if (!TheConsoleFlags().inputIsConsole) {
    // Redirected input: every byte is a key of its own, ESC included.
    if (gKeptBytes.empty()) return ReadKeyboardBytes(0);
    std::string key = gKeptBytes.substr(0, 1);
    gKeptBytes.erase(0, 1);
    return key;
  }
  gKeptBytes += ReadKeyboardBytes(0);
  while (!gKeptBytes.empty()) {
    DecodedKey decoded = DecodeKey(gKeptBytes, true);
    if (decoded.consumed == 0) {
      const std::string more = ReadKeyboardBytes(kSequenceWaitMilliseconds);
      if (!more.empty()) {
        gKeptBytes += more;
        continue;
      }
      decoded = DecodeKey(gKeptBytes, false);
    }
    gKeptBytes.erase(0, decoded.consumed);
    if (!decoded.key.empty()) return decoded.key;
  }
  return {};
}

void WaitForAnyKey() {
  while (gKeptBytes.empty() && !KeyboardInputEnded()) gKeptBytes += ReadKeyboardBytes(-1);
  // The rest of a key's sequence may come a moment later; it is part of the same key.
  while (!ReadKeyboardBytes(kSequenceWaitMilliseconds).empty()) {
  }
  DiscardTypedKeys();
}

}  // namespace braq
