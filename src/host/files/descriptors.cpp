// The loops that read and write whole, the same on every host, over its single calls.
#include "host/files/descriptors.h"

namespace braq {

namespace {

// `offset` < 0: at the descriptor's position.
int WriteWhole(int descriptor, const char* bytes, std::size_t length, std::int64_t offset) {
  // A partial write moves the pointer on and shortens the rest; a length of 0 succeeds without a
  // call.
  while (length > 0) {
    std::size_t written = 0;
    const int error = WriteSomeAt(descriptor, bytes, length, offset, written);
    if (error != 0) return error;
    bytes += written;
    length -= written;
    // A negative offset must stay as it is, since it tells WriteSomeAt to use the descriptor's
    // position.
    if (offset >= 0) offset += static_cast<std::int64_t>(written);
  }
  return 0;
}

}  // namespace

int WriteAll(int descriptor, const void* bytes, std::size_t length) {
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, -1);
}

int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset) {
  // Raised to 0 because a negative offset would switch the write to the descriptor's position.
  return WriteWhole(descriptor, static_cast<const char*>(bytes), length, offset < 0 ? 0 : offset);
}

int ReadAllAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
              std::size_t& got) {
  char* bytes = static_cast<char*>(into);
  got = 0;
  while (got < length) {
    std::size_t n = 0;
    const int error = ReadSomeAt(descriptor, bytes + got, length - got,
                                 offset + static_cast<std::int64_t>(got), n);
    if (error != 0) return error;
    // The end of the file is no error: asked for 100 bytes with 30 left, this gives 0 with `got`
    // at 30.
    if (n == 0) break;
    got += n;
  }
  return 0;
}

int ReadSome(int descriptor, void* into, std::size_t length, std::size_t& got) {
  // A single call, so fewer bytes than asked may come before the end.
  return ReadSomeAt(descriptor, into, length, -1, got);
}

}  // namespace braq
