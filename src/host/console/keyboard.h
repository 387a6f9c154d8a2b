// The keyboard, looked at without waiting.
#pragma once

#include <string>

namespace braq {

// The empty text when no key waits; one character for a key with a code (ESC
// is 27, Ctrl-C is 3); two (code 0, then the PC scan code) for one without.
std::string PollKey();

// Keys that arrived while the program looked for something else on the
// terminal (a cursor report) are kept for PollKey.
void KeepTypedBytes(const std::string& bytes);

// Discards keys typed so far (only before the run-time stop's key wait).
void DiscardTypedKeys();

// Waits for one key press of any kind, then drops whatever else was typed.
// Returns at once when the keyboard has nothing more to give.
void WaitForAnyKey();

}  // namespace braq
