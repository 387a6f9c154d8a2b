// Bytes written out whole, with one rule for interrupted writes and full pipes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace braq {

// Writes all `length` bytes to the descriptor. A write a signal interrupts is made again; one
// that would block waits until the descriptor takes more. Gives 0, or the error that stopped
// it (ENOSPC for a write that takes nothing). Async-signal-safe.
int WriteAll(int descriptor, const void* bytes, std::size_t length);

// The same at a file offset, leaving the descriptor's own position as it is.
int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset);

}  // namespace braq
