// The two ways a run ends: the normal end and the run-time stop.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <version>
#if defined(__cpp_lib_source_location)
#include <source_location>
#endif

namespace braq {

// Where a stop was called from. Compilers whose library lacks std::source_location
// (clang 14 with libstdc++ 12) still have the builtins it is made of.
#if defined(__cpp_lib_source_location)
using SourceLocation = std::source_location;
#else
struct SourceLocation {
  static constexpr SourceLocation current(const char* file = __builtin_FILE(),
                                          std::uint_least32_t line = __builtin_LINE()) noexcept {
    return SourceLocation{file, line};
  }
  constexpr const char* file_name() const noexcept { return file; }
  constexpr std::uint_least32_t line() const noexcept { return lineNumber; }

  const char* file;
  std::uint_least32_t lineNumber;
};
#endif

// The run-time errors this program can meet, by their numbers.
enum class RunError : std::int16_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  OutOfStringSpace = 14,
  DeviceFault = 25,
  FileNotFound = 53,
  DeviceIoError = 57,
  DiskFull = 61,
  InputPastEndOfFile = 62,
  BadRecordNumber = 63,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  FeatureUnavailable = 73,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// Thrown by RunTimeStop and caught only by the entry point, so open files and
// the terminal are put back on the way out whatever the depth of the failure.
struct RunStop {
  std::int16_t errorNumber;
  std::uint16_t segment;  // the failing step's location, shown as XXXX:XXXX
  std::uint16_t offset;
};

// What a run's exit code tells the script that started it.
enum class RunOutcome : int {
  Done = 0,            // the import ran and WCFILE ended with 0, or there was nothing to import
  UsageError = 1,      // a bad or missing argument: the usage screen
  CatalogueError = 2,  // no FILEAREA.DAT, or an area past the last
  Aborted = 3,         // ESC (or byte 27 on redirected input); WCFILE not run
  ImportFailed = 4,    // WCFILE did not start, ended non-zero or was ended; BRAQ.TMP kept
  NotAllDelivered =
      5,  // the import ran, but a description could not be delivered for a host reason
  RunTimeStopped = 255,  // the run-time stop
};

// Thrown by EndRun and caught only by the entry point.
struct NormalEnd {
  RunOutcome outcome = RunOutcome::Done;
};

[[noreturn]] void RunTimeStop(RunError error, SourceLocation where = SourceLocation::current());
[[noreturn]] void EndRun(RunOutcome outcome);

// Nearest integer, an exact half to the even neighbour; out of range is "Overflow".
std::int16_t RoundToInt16(double value);

// The error's text, "Unprintable error" for a number without an entry.
std::string ErrorText(std::int16_t errorNumber);

// "File not found in module BRAQ2    at address 1A2B:003C", without line ends; `module` is
// the program's name.
std::string RunTimeStopReport(const RunStop& stop, std::string_view module);

}  // namespace braq
