// The two ways a run ends: the normal end and the run-time stop.
#pragma once

#include <cstdint>
#include <source_location>
#include <string>

namespace braq {

// Thrown by RunTimeStop and caught only by the entry point, so open files and
// the terminal are put back on the way out whatever the depth of the failure.
struct RunStop {
  std::int16_t errorNumber;
  std::uint16_t segment;  // the failing step's location, shown as XXXX:XXXX
  std::uint16_t offset;
};

// Thrown by EndRun and caught only by the entry point.
struct NormalEnd {};

[[noreturn]] void RunTimeStop(std::int16_t errorNumber,
                              std::source_location where = std::source_location::current());
[[noreturn]] void EndRun();

// Nearest integer, an exact half to the even neighbour; out of range is "Overflow".
std::int16_t RoundToInt16(double value);

// The error's text, "Unprintable error" for a number without an entry.
std::string ErrorText(std::int16_t errorNumber);

// "File not found in module BRAQ2    at address 1A2B:003C", without line ends.
std::string RunTimeStopReport(const RunStop& stop);

}  // namespace braq
