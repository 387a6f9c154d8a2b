// The benchmark's floor: a stand-in for the ZIP adapter that reads no archive and only writes
// the description the harvest asks for, so a run over it costs braq's own work and one start of
// a static program per archive.
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr char kDescription[] = "A benchmark archive\r\nits description, the same for each\r\n";
constexpr std::size_t kDescriptionSize = sizeof kDescription - 1;

}  // namespace

int main(int argc, char** argv) {
  // The harvest's line gives the archive, then the member names.
  bool asked = false;
  for (int i = 2; i < argc; ++i) asked = asked || std::strcmp(argv[i], "FILE_ID.DIZ") == 0;
  if (!asked) return 1;
  std::FILE* file = std::fopen("FILE_ID.DIZ", "wb");
  if (file == nullptr) return 1;
  const bool written = std::fwrite(kDescription, 1, kDescriptionSize, file) == kDescriptionSize;
  return std::fclose(file) == 0 && written ? 0 : 1;
}
