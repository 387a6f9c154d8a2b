// Any bytes as a description file, read from disk and shaped into an import entry. The entry
// must have the fixed widths, and must match a plain reading of the line rules.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz_check.h"
#include "harvest/description.h"
#include "host/session/run_end.h"

namespace {

// The line rules read straight: CR LF, CR or LF ends a line (a byte 0 between CR and LF counts
// as a byte there, though it never reaches the line), Ctrl-Z or the end of the bytes ends the text.
std::vector<std::string> ExpectedLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  auto atEnd = [&] { return at >= bytes.size() || bytes[at] == 26; };
  while (!atEnd()) {
    std::string line;
    while (!atEnd()) {
      const char c = bytes[at++];
      if (c == 10) break;
      if (c == 13) {
        if (at < bytes.size() && bytes[at] == 10) ++at;
        break;
      }
      if (c != 0) line += c;
    }
    lines.push_back(line);
  }
  return lines;
}

std::string Shaped(std::string line, std::size_t k, bool dropHighBit) {
  if (dropHighBit) line = braq::StripHighBit(line);
  line.resize(72, ' ');
  if (k == 1) line.resize(60);
  return line;
}

void WriteFile(const char* name, const std::string& bytes) {
  std::FILE* file = std::fopen(name, "wb");
  if (file == nullptr) std::abort();
  if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // One private directory for the whole run, the current directory from here on.
  char pattern[] = "/tmp/braq-fuzz-description-XXXXXX";
  if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace braq;
  if (size == 0) return 0;
  // The first byte picks the kind of file; the rest is its content.
  const bool diz = (data[0] & 1) != 0;
  const char* name = diz ? "FILE_ID.DIZ" : "DESC.SDI";
  const std::string bytes = FuzzText(data + 1, size - 1);
  WriteFile(name, bytes);

  Description description;
  try {
    description = ReadDescriptionFile(name, diz);
  } catch (const RunStop&) {
    FuzzCheck(false);  // any bytes are read to their end or to the entry's budget
  }
  std::remove(name);
  const DescriptionLines& lines = description.lines;

  const std::vector<std::string> expected = ExpectedLines(bytes);
  // Past the budget the description gives nothing at all.
  const bool overLimit =
      !expected.empty() && kFirstLineWidth + (expected.size() - 1) * kLineWidth > kDescriptionLimit;
  FuzzCheck(description.overLimit == overLimit);
  FuzzCheck(lines.size() == (overLimit ? 0 : expected.size()));
  if (overLimit) return 0;
  const std::vector<std::string> entry = ImportEntryLines("TOOLS.ZIP", lines);
  FuzzCheck(entry.size() == lines.size());
  for (std::size_t k = 0; k < entry.size(); ++k) {
    const std::string& line = entry[k];
    FuzzCheck(line.size() == (k == 0 ? 74u : 86u));
    FuzzCheck(line.substr(0, 14) == (k == 0 ? "TOOLS.ZIP     " : std::string(14, ' ')));
    FuzzCheck(line.substr(14) == Shaped(expected[k], k + 1, diz));
    // No line end but the one WriteTextLine adds: nothing can forge another entry.
    for (unsigned char c : line) {
      FuzzCheck(c != 0 && c != 26 && c != 13 && c != 10);
      if (diz) FuzzCheck(c < 128);
    }
  }
  return 0;
}
