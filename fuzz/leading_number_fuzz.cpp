// The area-number and archive-type arguments: any text is read, rounded or refused with "Overflow".
#include <cmath>

#include "app/startup.h"
#include "fuzz_check.h"
#include "host/session/run_end.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  const std::string text = FuzzText(data, size);

  // Read outside the try, so only the rounding may stop: a RunStop thrown here would go uncaught
  // and end the fuzz run.
  const double value = ReadLeadingNumber(text);
  try {
    const std::int16_t rounded = RoundToInt16(value);
    FuzzCheck(std::isfinite(value));
    FuzzCheck(std::fabs(value - rounded) <= 0.5);
  } catch (const RunStop& stop) {
    FuzzCheck(stop.errorNumber == static_cast<std::int16_t>(RunError::Overflow));
    // -32768.5 must be accepted, as -32768 is half away; 32767.5 may stop.
    FuzzCheck(!std::isfinite(value) || value < -32768.5 || value >= 32767.5);
  }

  std::string trimmed = text;
  TrimSpaces(trimmed);
  FuzzCheck(text.find(trimmed) != std::string::npos);
  // One character may still be a blank: three blanks trim to one, two trim to none.
  if (trimmed.size() > 1) FuzzCheck(trimmed.front() != ' ' && trimmed.back() != ' ');

  const std::string command = ExtractorCommandFor(trimmed);
  FuzzCheck(command.empty() || (trimmed.size() == 3 && command.back() == ' '));
  return 0;
}
