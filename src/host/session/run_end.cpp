/*
 * Turns failures and ends into exceptions and builds the text shown for a stop. RunTimeStop packs
 * the error number with a tag of the source file and the line into a RunStop; RunTimeStopReport
 * later prints those two as the address. EndRun throws NormalEnd instead, so both ways out unwind
 * the stack.
 */
#include "host/session/run_end.h"

#include <cmath>
#include <cstdio>
#include <string_view>

namespace braq {

namespace {

struct ErrorEntry {
  RunError error;
  const char* text;
};

constexpr ErrorEntry kErrorTable[] = {
    {RunError::IllegalFunctionCall, "Illegal function call"},
    {RunError::Overflow, "Overflow"},
    {RunError::OutOfMemory, "Out of memory"},
    {RunError::OutOfStringSpace, "Out of string space"},
    {RunError::DeviceFault, "Device fault"},
    {RunError::FileNotFound, "File not found"},
    {RunError::DeviceIoError, "Device I/O error"},
    {RunError::DiskFull, "Disk full"},
    {RunError::InputPastEndOfFile, "Input past end of file"},
    {RunError::BadRecordNumber, "Bad record number"},
    {RunError::BadFileName, "Bad file name"},
    {RunError::TooManyFiles, "Too many files"},
    {RunError::DeviceUnavailable, "Device unavailable"},
    {RunError::PermissionDenied, "Permission denied"},
    {RunError::DiskNotReady, "Disk not ready"},
    {RunError::DiskMediaError, "Disk-media error"},
    {RunError::FeatureUnavailable, "Feature unavailable"},
    {RunError::PathFileAccessError, "Path/File access error"},
    {RunError::PathNotFound, "Path not found"},
};

// The location names the source file and line of the failing step.
std::uint16_t FileTag(std::string_view file) {
  // A CRC-16 with polynomial 0x1021, start value 0xFFFF and the high bit first; an empty name
  // therefore gives FFFF.
  std::uint16_t crc = 0xFFFF;
  for (unsigned char byte : file) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit) {
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
    }
  }
  return crc;
}

// Only the part after the last slash of either kind is tagged, so the address does not change with
// the build directory.
std::string_view BaseName(std::string_view path) {
  const auto slash = path.find_last_of("/\\");
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RunTimeStop(RunError error, SourceLocation where) {
  throw RunStop{static_cast<std::int16_t>(error), FileTag(BaseName(where.file_name())),
                static_cast<std::uint16_t>(where.line())};
}

void EndRun(RunOutcome outcome) { throw NormalEnd{outcome}; }

std::int16_t RoundToInt16(double value) {
  // A NaN would pass the range test below, as both its comparisons would be false. The stop's
  // location is this line, not the caller's.
  if (!std::isfinite(value)) RunTimeStop(RunError::Overflow);
  const double rounded = std::nearbyint(value);  // the default mode rounds a half to even
  // Tested after rounding: 32767.4 becomes 32767 and passes, 32767.5 goes to the even 32768 and
  // stops, and -32768.5 goes to -32768 and passes.
  if (rounded < -32768.0 || rounded > 32767.0) RunTimeStop(RunError::Overflow);
  return static_cast<std::int16_t>(rounded);
}

std::string ErrorText(std::int16_t errorNumber) {
  for (const ErrorEntry& entry : kErrorTable) {
    if (static_cast<std::int16_t>(entry.error) == errorNumber) return entry.text;
  }
  return "Unprintable error";
}

std::string RunTimeStopReport(const RunStop& stop, std::string_view module) {
  // Two groups of four digits, the colon and the end byte take 10 of the 16.
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", static_cast<unsigned>(stop.segment),
                static_cast<unsigned>(stop.offset));
  return ErrorText(stop.errorNumber) + " in module " + std::string(module) + "    at address " +
         location;
}

}  // namespace braq
