// What the bytes a terminal sends mean as PC keys, and its cursor report among them.
#pragma once

#include <cstddef>
#include <string>

namespace braq {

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
