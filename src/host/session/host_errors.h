// The host's own error codes seen as the program's run-time errors.
#pragma once

#include <cstdint>
#include <span>

#include "host/session/run_end.h"

namespace braq {

// A host error code (errno on POSIX, a GetLastError() code on Windows) as a run-time error: its
// entry in the host's table, else "Device I/O error".
RunError RunTimeErrorFromHost(int hostError);

// The host's own part, one file per platform: its codes beside what DOS would have reported for
// the same trouble.
struct HostErrorEntry {
  int hostError;
  RunError runTimeError;
};
std::span<const HostErrorEntry> HostErrorTable();

// The code of the host call that failed last: errno, or GetLastError() on Windows.
int LastHostError();

// RunTimeStop with the run-time error of a host error code.
[[noreturn]] void StopForHostError(int hostError, SourceLocation where = SourceLocation::current());

}  // namespace braq
