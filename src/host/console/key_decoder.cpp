#include <algorithm>
#include <string_view>

#include "host/console/key_decoder.h"
#include "host/console/scan_codes.h"

namespace braq {

namespace {

constexpr char kEscape = 27;

using enum ScanCode;

// The final letter of a CSI or SS3 sequence; None for one that names no PC key.
ScanCode ScanOfLetter(char letter) {
  switch (letter) {
    case 'A': return Up;
    case 'B': return Down;
    case 'C': return Right;
    case 'D': return Left;
    case 'H': return Home;
    case 'F': return End;
    case 'P': return F1;
    case 'Q': return F2;
    case 'R': return F3;
    case 'S': return F4;
    case 'Z': return ShiftTab;
    default: return None;
  }
}

// The number of an ESC [ n ~ sequence (VT and rxvt numbering).
ScanCode ScanOfTilde(int number) {
  switch (number) {
    case 1:
    case 7: return Home;
    case 2: return Insert;
    case 3: return Delete;
    case 4:
    case 8: return End;
    case 5: return PageUp;
    case 6: return PageDown;
    case 11: return F1;
    case 12: return F2;
    case 13: return F3;
    case 14: return F4;
    case 15: return F5;
    case 17: return F6;
    case 18: return F7;
    case 19: return F8;
    case 20: return F9;
    case 21: return F10;
    case 23: return F11;
    case 24: return F12;
    default: return None;
  }
}

DecodedKey KeyOrSwallowed(ScanCode scanCode, std::size_t consumed) {
  return {scanCode != None ? ExtendedKey(scanCode) : std::string{}, consumed};
}

// ESC [ parameters intermediates final. Modifiers (ESC [ 1 ; 5 A) do not change the key.
DecodedKey DecodeCsi(std::string_view input, bool moreMayFollow) {
  std::size_t at = 2;
  // The Linux console's F1-F5: ESC [ [ A to E.
  if (at < input.size() && input[at] == '[') {
    if (at + 1 >= input.size()) return {{}, moreMayFollow ? 0u : 1u};
    const char letter = input[at + 1];
    const bool function = letter >= 'A' && letter <= 'E';
    const ScanCode key =
        function ? static_cast<ScanCode>(static_cast<int>(F1) + letter - 'A') : None;
    return KeyOrSwallowed(key, at + 2);
  }
  const std::size_t parametersStart = at;
  while (at < input.size() && input[at] >= 0x30 && input[at] <= 0x3F) ++at;
  const std::size_t parametersEnd = at;
  while (at < input.size() && input[at] >= 0x20 && input[at] <= 0x2F) ++at;
  if (at >= input.size()) {
    // Unfinished: wait for the rest, or give the ESC key alone and the rest as typed.
    return {moreMayFollow ? std::string{} : std::string(1, kEscape), moreMayFollow ? 0u : 1u};
  }
  const char final = input[at];
  if (final < 0x40 || final > 0x7E) return {{}, at};  // broken: drop what came before
  const std::string_view parameters =
      input.substr(parametersStart, parametersEnd - parametersStart);
  const bool plainParameters = parameters.empty() || (parameters[0] >= '0' && parameters[0] <= '9');
  if (!plainParameters || parametersEnd != at) return {{}, at + 1};
  int first = 0;
  std::size_t digit = 0;
  while (digit < parameters.size() && parameters[digit] >= '0' && parameters[digit] <= '9') {
    first = std::min(first * 10 + (parameters[digit] - '0'), 1000);
    ++digit;
  }
  if (final == '~') return KeyOrSwallowed(ScanOfTilde(first), at + 1);
  // Letters carry the key only with no number or the number 1 (ESC [ 1 ; 5 A).
  if (first > 1) return {{}, at + 1};
  return KeyOrSwallowed(ScanOfLetter(final), at + 1);
}

// ESC O letter, with the modifier some terminals put between (ESC O 5 A).
DecodedKey DecodeSs3(std::string_view input, bool moreMayFollow) {
  std::size_t at = 2;
  while (at < input.size() && input[at] >= '0' && input[at] <= '9') ++at;
  if (at >= input.size()) {
    return {moreMayFollow ? std::string{} : std::string(1, kEscape), moreMayFollow ? 0u : 1u};
  }
  const char final = input[at];
  if (final < 0x40 || final > 0x7E) return {{}, at};
  return KeyOrSwallowed(ScanOfLetter(final), at + 1);
}

}  // namespace

DecodedKey DecodeKey(const std::string& input, bool moreMayFollow) {
  if (input.empty()) return {};
  const char first = input[0];
  // The PC's Backspace key gives 8; terminals send 127 for it.
  if (first == 127) return {"\b", 1};
  if (first != kEscape) return {std::string(1, first), 1};
  if (input.size() == 1)
    return {moreMayFollow ? std::string{} : std::string(1, kEscape), moreMayFollow ? 0u : 1u};
  if (input[1] == '[') return DecodeCsi(input, moreMayFollow);
  if (input[1] == 'O') return DecodeSs3(input, moreMayFollow);
  return {std::string(1, kEscape), 1};
}

CursorReport FindCursorReport(const std::string& bytes) {
  CursorReport report;
  for (std::size_t start = bytes.find(kEscape); start != std::string::npos;
       start = bytes.find(kEscape, start + 1)) {
    std::size_t at = start + 1;
    if (at >= bytes.size() || bytes[at] != '[') continue;
    int numbers[2] = {0, 0};
    bool wellFormed = true;
    for (int part = 0; part < 2 && wellFormed; ++part) {
      ++at;
      const std::size_t digits = at;
      while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9') {
        numbers[part] = std::min(numbers[part] * 10 + (bytes[at] - '0'), 10000);
        ++at;
      }
      const char expected = part == 0 ? ';' : 'R';
      wellFormed = at > digits && at < bytes.size() && bytes[at] == expected;
    }
    if (!wellFormed) continue;
    report.found = true;
    report.row = numbers[0];
    report.column = numbers[1];
    report.otherBytes = bytes.substr(0, start) + bytes.substr(at + 1);
    return report;
  }
  report.otherBytes = bytes;
  return report;
}

}  // namespace braq
