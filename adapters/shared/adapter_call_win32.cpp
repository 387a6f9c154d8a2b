/*
 * Reads the adapter's arguments from the wide command line as UTF-8 and resolves paths through the
 * system, falling back to what was given when either call fails.
 */
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include "host/files/wide_text.h"
#include "shared/adapter_call.h"

namespace braq {

std::vector<std::string> AdapterArguments(int argc, char** argv) {
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(words[i]));
  // The array and its strings are one block, so a single LocalFree releases them, after the last
  // word has been converted.
  LocalFree(words);
  return arguments;
}

std::string AbsolutePath(const std::string& path) {
  const std::wstring wide = WideFromUtf8(path);
  // Without a buffer the call returns the size including the terminator, and the second call the
  // length without it: 5, then 4, for "C:\a". A length not below size means the path did not fit,
  // and the given path is returned.
  const DWORD size = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  const DWORD length = GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(length < size ? length : 0);
  return full.empty() ? path : Utf8FromWide(full);
}

}  // namespace braq
