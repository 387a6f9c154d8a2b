// A stand-in program for the tests that run cmd.exe: it appends one line to the file that
// BRAQ_RECORD names, its own path and then each argument, separated by "|", in UTF-8, and
// writes "recorded" to standard output.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string Utf8(const wchar_t* text) {
  const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
  if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  wchar_t own[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, own, MAX_PATH);
  std::string line = Utf8(own);
  for (int i = 1; i < argc; ++i) {
    line += '|';
    line += Utf8(argv[i]);
  }
  line += "\n";
  if (const wchar_t* record = _wgetenv(L"BRAQ_RECORD")) {
    if (FILE* file = _wfopen(record, L"ab")) {
      std::fwrite(line.data(), 1, line.size(), file);
      std::fclose(file);
    }
  }
  std::fputs("recorded\n", stdout);
  return 0;
}
