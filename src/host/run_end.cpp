/*
 * Ends a run by throwing, either a plain marker or an error number with the place that raised it,
 * and words the report for the latter. The place is a 16-bit tag of the source file's name beside
 * the line number.
 */
#include "host/run_end.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace braq {

namespace {

struct ErrorEntry {
  std::int16_t number;
  const char* text;
};

// The run-time errors this program can meet, in one place.
constexpr ErrorEntry kErrorTable[] = {
    {5, "Illegal function call"},   {6, "Overflow"},
    {7, "Out of memory"},           {14, "Out of string space"},
    {25, "Device fault"},           {53, "File not found"},
    {57, "Device I/O error"},       {61, "Disk full"},
    {62, "Input past end of file"}, {63, "Bad record number"},
    {64, "Bad file name"},          {67, "Too many files"},
    {68, "Device unavailable"},     {70, "Permission denied"},
    {71, "Disk not ready"},         {72, "Disk-media error"},
    {73, "Feature unavailable"},    {75, "Path/File access error"},
    {76, "Path not found"},
};

// The location names the source file and line of the failing step.
std::uint16_t FileTag(std::string_view file) {
  // A CRC-16 with polynomial 0x1021, highest bit first: the same name gives the same tag in every
  // run.
  std::uint16_t crc = 0xFFFF;
  for (unsigned char byte : file) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RunTimeStop(std::int16_t errorNumber, SourceLocation where) {
  // Only the base name is hashed, so the tag does not depend on the directory the source was built
  // in. The line keeps its low 16 bits.
  throw RunStop{errorNumber, FileTag(BaseName(where.file_name())),
                static_cast<std::uint16_t>(where.line())};
}

void EndRun() { throw NormalEnd{}; }

std::int16_t RoundToInt16(double value) {
  // A NaN would pass both range comparisons below, since each is false for it, and reach the cast.
  if (!std::isfinite(value)) RunTimeStop(6);
  const double rounded = std::nearbyint(value);  // the default mode rounds a half to even
  // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 becomes 32768 and overflows,
  // while -32768.5 goes to the even -32768 and passes.
  if (rounded < -32768.0 || rounded > 32767.0) RunTimeStop(6);
  return static_cast<std::int16_t>(rounded);
}

std::string ErrorText(std::int16_t errorNumber) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (entry.number == errorNumber) return entry.text;
  }
  return "Unprintable error";
}

std::string RunTimeStopReport(const RunStop& stop) {
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(stop.segment),
                static_cast<unsigned>(stop.offset));
  return ErrorText(stop.errorNumber) + " in module BRAQ2    at address " + location;
}

}  // namespace braq
