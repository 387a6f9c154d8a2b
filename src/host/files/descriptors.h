// Open descriptors of host files: opened, read and written whole, with one rule for a call a
// signal interrupts (it is made again) and for a full pipe (the write waits until it takes more).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace braq {

// Errors are the host's codes: errno values on POSIX, GetLastError() values on Windows, where a
// descriptor is a C runtime descriptor over the file's handle and paths are UTF-8.

// open(2) made again while a signal interrupts it; the descriptor, or -1 with LastHostError() set.
// On Windows only the access, O_CREAT, O_EXCL and O_TRUNC flags mean anything, and the handle is
// never inherited.
int OpenDescriptor(const char* path, int flags, unsigned mode = 0);

// Writes all `length` bytes. Gives 0, or the error that stopped it (a full disk for a write that
// takes nothing). Async-signal-safe.
int WriteAll(int descriptor, const void* bytes, std::size_t length);

// The same at a file offset, leaving the descriptor's own position as it is.
int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset);

// Reads up to `length` bytes from a file offset, fewer only at the file's end; `got` tells how
// many came. Gives 0 or the error that stopped it.
int ReadAllAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
              std::size_t& got);

// Reads up to `length` bytes from the descriptor's position; `got` is 0 only at the end.
int ReadSome(int descriptor, void* into, std::size_t length, std::size_t& got);

// The host's single calls under the loops above, one file per platform; `offset` < 0 is the
// descriptor's position. A call a signal interrupts is made again, and a write to a full pipe
// waits until the pipe takes more.
// Some of the bytes written: `written` > 0, or the error (a full disk when the write takes none).
int WriteSomeAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset,
                std::size_t& written);
// Some bytes read: `got` is 0 only at the end.
int ReadSomeAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
               std::size_t& got);

// The system's words for a host error code, for lines on standard error.
std::string HostErrorText(int hostError);

int FileSizeOf(int descriptor, std::int64_t& size);
int CutFileAt(int descriptor, std::int64_t length);
int CloseDescriptor(int descriptor);

}  // namespace braq
