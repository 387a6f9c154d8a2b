/*
 * An errno value is looked up in a table and the run ends with the run-time error found there:
 * ENOSPC, for example, stops it with 61.
 */
#include <cerrno>

#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

namespace {

struct HostErrorEntry {
  int hostError;
  std::int16_t runTimeError;
};

// What DOS would have reported for the same trouble.
constexpr HostErrorEntry kHostErrorTable[] = {
    {ENOENT, 53},    {ENOTDIR, 76},      {EACCES, 75},  {EPERM, 75},  {EISDIR, 75},
    {EEXIST, 75},    {ELOOP, 75},        {ETXTBSY, 70}, {EBUSY, 70},  {EROFS, 70},
    {ENOSPC, 61},    {EFBIG, 61},        {EDQUOT, 61},  {EIO, 57},    {EMFILE, 67},
    {ENFILE, 67},    {ENAMETOOLONG, 64}, {ENOMEM, 7},   {ENODEV, 68}, {ENXIO, 68},
    {ENOMEDIUM, 71}, {EMEDIUMTYPE, 72},  {ESTALE, 71},  {EINVAL, 5},  {ENOLCK, 73},
};

// EIO has this number too, so the two cannot be told apart afterwards.
constexpr std::int16_t kAnyOtherDeviceFailure = 57;

}  // namespace

std::int16_t RunTimeErrorFromHost(int hostError) {
  for (const HostErrorEntry& entry : kHostErrorTable) {
    if (entry.hostError == hostError) return entry.runTimeError;
  }
  return kAnyOtherDeviceFailure;
}

// The code comes as an argument because a cleanup call such as close may overwrite errno before
// the stop.
void StopForHostError(int hostError, SourceLocation where) {
  RunTimeStop(RunTimeErrorFromHost(hostError), where);
}

}  // namespace braq
