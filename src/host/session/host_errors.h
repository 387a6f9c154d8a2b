// The host's own error codes seen as the program's run-time errors.
#pragma once

#include <cstdint>
#include "host/session/run_end.h"

namespace braq {

// One table: a host error code (errno on POSIX, a GetLastError() code on Windows) to a
// run-time error number.
RunError RunTimeErrorFromHost(int hostError);

// The code of the host call that failed last: errno, or GetLastError() on Windows.
int LastHostError();

// RunTimeStop with the run-time error of a host error code.
[[noreturn]] void StopForHostError(int hostError, SourceLocation where = SourceLocation::current());

}  // namespace braq
