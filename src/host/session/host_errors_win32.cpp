/*
 * Pairs Win32 error codes with the RunError numbers a run can stop with, and hands out the calling
 * thread's last error. HostErrorTable and LastHostError have the same signatures as in the errno
 * variant, so callers can search by number without knowing which host they run on. The table is
 * constant and the span only points at it, so nobody has to free or copy it.
 */
#include <windows.h>

#include "host/session/host_errors.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// ERROR_DISK_QUOTA_EXCEEDED, which MinGW's headers lack.
constexpr DWORD kDiskQuotaExceeded = 1295;

// Refusals are split in two: ERROR_ACCESS_DENIED and names that already exist give
// PathFileAccessError (75), while a file another user holds or locks, or a write-protected disk,
// gives PermissionDenied (70). Each code stands once, so the order of the rows does not matter to
// a search.
constexpr HostErrorEntry kHostErrorTable[] = {
    {ERROR_INVALID_FUNCTION, RunError::IllegalFunctionCall},
    {ERROR_FILE_NOT_FOUND, RunError::FileNotFound},
    {ERROR_PATH_NOT_FOUND, RunError::PathNotFound},
    {ERROR_BAD_NETPATH, RunError::PathNotFound},
    {ERROR_BAD_NET_NAME, RunError::PathNotFound},
    {ERROR_DIRECTORY, RunError::PathNotFound},
    {ERROR_TOO_MANY_OPEN_FILES, RunError::TooManyFiles},
    {ERROR_ACCESS_DENIED, RunError::PathFileAccessError},
    {ERROR_PRIVILEGE_NOT_HELD, RunError::PathFileAccessError},
    {ERROR_FILE_EXISTS, RunError::PathFileAccessError},
    {ERROR_ALREADY_EXISTS, RunError::PathFileAccessError},
    {ERROR_DIR_NOT_EMPTY, RunError::PathFileAccessError},
    {ERROR_DELETE_PENDING, RunError::PathFileAccessError},
    {ERROR_CANT_ACCESS_FILE, RunError::PathFileAccessError},
    {ERROR_CANT_RESOLVE_FILENAME, RunError::PathFileAccessError},
    {ERROR_INVALID_HANDLE, RunError::IllegalFunctionCall},
    {ERROR_INVALID_PARAMETER, RunError::IllegalFunctionCall},
    {ERROR_NOT_ENOUGH_MEMORY, RunError::OutOfMemory},
    {ERROR_OUTOFMEMORY, RunError::OutOfMemory},
    {ERROR_INVALID_DRIVE, RunError::DeviceUnavailable},
    {ERROR_DEV_NOT_EXIST, RunError::DeviceUnavailable},
    {ERROR_DEVICE_NOT_CONNECTED, RunError::DeviceUnavailable},
    {ERROR_WRITE_PROTECT, RunError::PermissionDenied},
    {ERROR_SHARING_VIOLATION, RunError::PermissionDenied},
    {ERROR_LOCK_VIOLATION, RunError::PermissionDenied},
    {ERROR_LOCK_FAILED, RunError::PermissionDenied},
    {ERROR_BUSY, RunError::PermissionDenied},
    {ERROR_USER_MAPPED_FILE, RunError::PermissionDenied},
    {ERROR_NOT_READY, RunError::DiskNotReady},
    {ERROR_NO_MEDIA_IN_DRIVE, RunError::DiskNotReady},
    {ERROR_NOT_DOS_DISK, RunError::DiskMediaError},
    {ERROR_UNRECOGNIZED_MEDIA, RunError::DiskMediaError},
    {ERROR_WRITE_FAULT, RunError::DeviceFault},
    {ERROR_HANDLE_DISK_FULL, RunError::DiskFull},
    {ERROR_DISK_FULL, RunError::DiskFull},
    {ERROR_FILE_TOO_LARGE, RunError::DiskFull},
    {kDiskQuotaExceeded, RunError::DiskFull},
    {ERROR_HANDLE_EOF, RunError::InputPastEndOfFile},
    {ERROR_INVALID_NAME, RunError::BadFileName},
    {ERROR_BAD_PATHNAME, RunError::BadFileName},
    {ERROR_FILENAME_EXCED_RANGE, RunError::BadFileName},
    {ERROR_BUFFER_OVERFLOW, RunError::BadFileName},
    {ERROR_NOT_SUPPORTED, RunError::FeatureUnavailable},
};

}  // namespace

std::span<const HostErrorEntry> HostErrorTable() { return kHostErrorTable; }

// GetLastError is kept per thread and later API calls may replace it, so it is read before any
// clean-up. The cast keeps the values of the table's codes, which are all small.
int LastHostError() { return static_cast<int>(GetLastError()); }

}  // namespace braq
