// C runtime descriptors over Windows handles: callers keep their int descriptors, the calls
// underneath are the handle's own, so errors stay Windows' codes and no byte is translated.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <optional>

#include "host/files/descriptors.h"
#include "host/files/wide_text.h"

namespace braq {

namespace {

constexpr std::size_t kLargestCall = std::size_t{1} << 30;

HANDLE HandleOf(int descriptor) { return reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)); }

DWORD CallLength(std::size_t length) { return static_cast<DWORD>(std::min(length, kLargestCall)); }

OVERLAPPED At(std::int64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset) & 0xFFFFFFFFu);
  at.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return at;
}

// A read or write at an offset moves a synchronous handle's position: it is put back after.
struct KeptPosition {
  explicit KeptPosition(HANDLE h) : handle(h) {
    kept = SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT) != 0;
  }
  ~KeptPosition() {
    if (kept) SetFilePointerEx(handle, position, nullptr, FILE_BEGIN);
  }
  KeptPosition(const KeptPosition&) = delete;
  KeptPosition& operator=(const KeptPosition&) = delete;
  HANDLE handle;
  LARGE_INTEGER position{};
  bool kept = false;
};

// One call of the handle's at a file offset (< 0: at the handle's position); the call gets the
// handle and where it reads or writes.
template <class Call>
int AtOffset(int descriptor, std::int64_t offset, Call&& call) {
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  std::optional<KeptPosition> keep;
  if (offset >= 0) keep.emplace(handle);
  OVERLAPPED at = At(offset);
  return call(handle, offset >= 0 ? &at : nullptr);
}

// The end of a file or of a pipe whose writer is gone is no error.
bool IsEnd(DWORD error) { return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE; }

}  // namespace

int OpenDescriptor(const char* path, int flags, unsigned mode) {
  const int access = flags & (O_RDONLY | O_WRONLY | O_RDWR);
  const DWORD wanted = access == O_RDWR     ? GENERIC_READ | GENERIC_WRITE
                       : access == O_WRONLY ? GENERIC_WRITE
                                            : GENERIC_READ;
  DWORD disposition = OPEN_EXISTING;
  if ((flags & O_CREAT) != 0) {
    disposition = (flags & O_EXCL) != 0    ? CREATE_NEW
                  : (flags & O_TRUNC) != 0 ? CREATE_ALWAYS
                                           : OPEN_ALWAYS;
  } else if ((flags & O_TRUNC) != 0) {
    disposition = TRUNCATE_EXISTING;
  }
  const DWORD attributes = (flags & O_CREAT) != 0 && (mode & 0200) == 0 ? FILE_ATTRIBUTE_READONLY
                                                                        : FILE_ATTRIBUTE_NORMAL;
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), wanted,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    disposition, attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return -1;
  const int descriptor =
      _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (descriptor < 0) {
    CloseHandle(handle);
    SetLastError(ERROR_TOO_MANY_OPEN_FILES);
  }
  return descriptor;
}

int WriteSomeAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset,
                std::size_t& written) {
  written = 0;
  return AtOffset(descriptor, offset, [&](HANDLE handle, OVERLAPPED* at) -> int {
    DWORD n = 0;
    if (!WriteFile(handle, bytes, CallLength(length), &n, at))
      return static_cast<int>(GetLastError());
    written = n;
    return n == 0 ? ERROR_DISK_FULL : 0;
  });
}

int ReadSomeAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
               std::size_t& got) {
  got = 0;
  return AtOffset(descriptor, offset, [&](HANDLE handle, OVERLAPPED* at) -> int {
    DWORD n = 0;
    if (!ReadFile(handle, into, CallLength(length), &n, at)) {
      const DWORD error = GetLastError();
      return IsEnd(error) ? 0 : static_cast<int>(error);
    }
    got = n;
    return 0;
  });
}

int FileSizeOf(int descriptor, std::int64_t& size) {
  LARGE_INTEGER bytes{};
  if (!GetFileSizeEx(HandleOf(descriptor), &bytes)) return static_cast<int>(GetLastError());
  size = bytes.QuadPart;
  return 0;
}

int CutFileAt(int descriptor, std::int64_t length) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = length;
  if (!SetFileInformationByHandle(HandleOf(descriptor), FileEndOfFileInfo, &end, sizeof end))
    return static_cast<int>(GetLastError());
  return 0;
}

int CloseDescriptor(int descriptor) {
  // _close closes the handle; a descriptor it does not know fails with errno, not Windows' code.
  const HANDLE handle = HandleOf(descriptor);
  if (handle == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
  return _close(descriptor) == 0
             ? 0
             : static_cast<int>(_doserrno != 0 ? _doserrno : ERROR_INVALID_HANDLE);
}

std::string HostErrorText(int hostError) {
  const auto code = static_cast<DWORD>(hostError);
  wchar_t* text = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message = length > 0 ? std::wstring(text, length) : std::wstring();
  if (text != nullptr) LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L'.' || message.back() == L' '))
    message.pop_back();
  return message.empty() ? "error " + std::to_string(code) : Utf8FromWide(message);
}

}  // namespace braq
