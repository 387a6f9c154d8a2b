/*
 * Gives the run log its process id and a C runtime descriptor on Windows, made from a native
 * handle that leaves other processes free to read, write or delete the file.
 */
#include <fcntl.h>
#include <io.h>
#include <process.h>
#include <windows.h>

#include "harvest/run_log.h"
#include "host/files/wide_text.h"

namespace braq {

long ThisProcessId() { return static_cast<long>(GetCurrentProcessId()); }

// Appending only: each write goes to the file's end as one, whoever else appends.
int OpenLogFile(const std::string& path, std::string& problem) {
  const HANDLE handle = CreateFileW(WidePath(path).c_str(), FILE_APPEND_DATA | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    problem = "Windows error " + std::to_string(GetLastError());
    return -1;
  }
  // On success the descriptor owns the handle and closing it closes both; on failure the handle is
  // still ours to close.
  const int log = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_BINARY | _O_NOINHERIT);
  if (log < 0) {
    CloseHandle(handle);
    problem = "too many open files";
  }
  return log;
}

}  // namespace braq
