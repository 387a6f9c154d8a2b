// Terminal input of any bytes: the decoder never takes more than it was given, always makes
// progress once no more bytes will come, and gives keys of the form PollKey promises.
#include "fuzz_check.h"
#include "host/console/key_decoder.h"

namespace {

void CheckKey(const braq::DecodedKey& decoded, const std::string& input) {
  using braq::FuzzCheck;
  FuzzCheck(decoded.consumed <= input.size());
  FuzzCheck(decoded.key.size() <= 2);
  if (decoded.key.size() == 2) FuzzCheck(decoded.key[0] == '\0');
  if (decoded.consumed == 0) FuzzCheck(decoded.key.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  const std::string bytes = FuzzText(data, size);
  // Decoded as a stream: while more may follow the decoder may wait; at the end it must not.
  std::string input = bytes;
  while (!input.empty()) {
    const DecodedKey waiting = DecodeKey(input, true);
    CheckKey(waiting, input);
    const DecodedKey decoded = waiting.consumed > 0 ? waiting : DecodeKey(input, false);
    CheckKey(decoded, input);
    FuzzCheck(decoded.consumed > 0);
    input.erase(0, decoded.consumed);
  }
  return 0;
}
