// The board's file program as the Windows tests need it: appends the import list it is given
// (BRAQ.TMP in the current directory) to the file IMPORTED names and its arguments, one line,
// to the file COMMAND_LOG names; then ends with the code WCFILE_EXIT gives (0 without it), or,
// with WCFILE_HANG set, never.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void AppendFileTo(const char* from, const char* to) {
  std::FILE* in = std::fopen(from, "rb");
  if (!in) return;
  std::FILE* out = std::fopen(to, "ab");
  if (out) {
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, in)) > 0) std::fwrite(block, 1, got, out);
    std::fclose(out);
  }
  std::fclose(in);
}

}  // namespace

int main(int argc, char** argv) {
  if (const char* log = std::getenv("COMMAND_LOG")) {
    std::string line = "WCFILE";
    for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
    if (std::FILE* out = std::fopen(log, "ab")) {
      std::fprintf(out, "%s\n", line.c_str());
      std::fclose(out);
    }
  }
  if (const char* imported = std::getenv("IMPORTED")) AppendFileTo("BRAQ.TMP", imported);
  if (std::getenv("WCFILE_HANG") != nullptr) Sleep(INFINITE);
  const char* code = std::getenv("WCFILE_EXIT");
  return code != nullptr ? std::atoi(code) : 0;
}
