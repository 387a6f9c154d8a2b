// The keyboard, looked at without waiting.
#pragma once

#include <cstddef>
#include <string>

namespace braq {

// The empty text when no key waits; one character for a key with a code (ESC
// is 27, Ctrl-C is 3); two (code 0, then the PC scan code) for one without.
std::string PollKey();

// Keys that arrived while the program looked for something else on the
// terminal (a cursor report) are kept for PollKey.
void KeepTypedBytes(const std::string& bytes);

// Waits for one key press of any kind, then drops whatever else was typed.
// Returns at once when the keyboard has nothing more to give.
void WaitForAnyKey();

// What the key decoder makes of the bytes at the start of `input`.
struct DecodedKey {
  std::string key;           // as PollKey gives it; empty for a sequence that is swallowed
  std::size_t consumed = 0;  // bytes taken from the input; 0 when more are needed
};

// `moreMayFollow`: false once a short wait brought nothing, so a lone ESC is
// the ESC key and an unfinished sequence is taken as it stands.
DecodedKey DecodeKey(const std::string& input, bool moreMayFollow);

// A terminal's cursor report (ESC [ row ; column R) found among typed bytes.
struct CursorReport {
  bool found = false;
  int row = 0;
  int column = 0;
  std::string otherBytes;  // what came before and after the report: typed keys
};
CursorReport FindCursorReport(const std::string& bytes);

}  // namespace braq
