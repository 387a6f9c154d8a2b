/*
 * Pairs errno values with the RunError numbers a run can stop with on POSIX hosts, and hands out
 * the current errno. HostErrorTable gives a view of constant data and LastHostError gives the key
 * to search it by, so a caller reads the code first and looks it up afterwards.
 */
#include <cerrno>

#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// Each errno stands once, though several may share one RunError: ENOSPC, EFBIG and EDQUOT all
// become DiskFull.
constexpr HostErrorEntry kHostErrorTable[] = {
    {ENOENT, RunError::FileNotFound},
    {ENOTDIR, RunError::PathNotFound},
    {EACCES, RunError::PathFileAccessError},
    {EPERM, RunError::PathFileAccessError},
    {EISDIR, RunError::PathFileAccessError},
    {EEXIST, RunError::PathFileAccessError},
    {ELOOP, RunError::PathFileAccessError},
    {ETXTBSY, RunError::PermissionDenied},
    {EBUSY, RunError::PermissionDenied},
    {EROFS, RunError::PermissionDenied},
    {ENOSPC, RunError::DiskFull},
    {EFBIG, RunError::DiskFull},
    {EDQUOT, RunError::DiskFull},
    {EIO, RunError::DeviceIoError},
    {EMFILE, RunError::TooManyFiles},
    {ENFILE, RunError::TooManyFiles},
    {ENAMETOOLONG, RunError::BadFileName},
    {ENOMEM, RunError::OutOfMemory},
    {ENODEV, RunError::DeviceUnavailable},
    {ENXIO, RunError::DeviceUnavailable},
    {ESTALE, RunError::DiskNotReady},
    {EINVAL, RunError::IllegalFunctionCall},
    {ENOLCK, RunError::FeatureUnavailable},
// Linux only: a drive without its medium, or with one of the wrong kind.
#if defined(ENOMEDIUM)
    {ENOMEDIUM, RunError::DiskNotReady},
#endif
#if defined(EMEDIUMTYPE)
    {EMEDIUMTYPE, RunError::DiskMediaError},
#endif
};

}  // namespace

std::span<const HostErrorEntry> HostErrorTable() { return kHostErrorTable; }

// Any later library call may overwrite errno, so this is read directly after the call that failed.
int LastHostError() { return errno; }

}  // namespace braq
