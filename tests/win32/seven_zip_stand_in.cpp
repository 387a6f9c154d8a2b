// A stand-in for 7-Zip's 7z.exe, to 7-Zip's command-line contract for what the Windows adapters
// ask of it: "7z x [-y] [-bd] [-ssc-] [-tarj] -oFOLDER [--] ARCHIVE NAME...". It reads ARJ
// archives whose members are stored (method 0), extracts the members whose path is one of the
// names (without regard to case) into FOLDER with their paths, and ends as 7-Zip does: 0 when
// all is well, 2 for an archive it cannot open or a member whose CRC is wrong (the member's
// bytes are left, as 7-Zip leaves them), 7 for a command line it does not take. When a file
// 7z.log stands beside it, each argument is appended to it, one per line, and when 7z.env does,
// each variable of its environment: the jail gives it none of its caller's to say where.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::uint32_t Crc32(const std::string& data) {
  std::uint32_t crc = 0xFFFFFFFFU;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ ((crc & 1U) != 0 ? 0xEDB88320U : 0U);
  }
  return ~crc;
}

std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  return value;
}

std::string Lower(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

struct Entry {
  std::string path;
  int method = 0;
  std::uint32_t crc = 0;
  std::string data;
};

// The members after the main header; false for an archive that is not ARJ or is cut off.
bool ReadArj(const std::string& bytes, std::vector<Entry>& entries) {
  std::size_t at = 0;
  for (bool main = true;; main = false) {
    if (bytes.size() - at < 4 || static_cast<unsigned char>(bytes[at]) != 0x60 ||
        static_cast<unsigned char>(bytes[at + 1]) != 0xEA)
      return false;
    const std::size_t size = Little(bytes, at + 2, 2);
    at += 4;
    if (size == 0) return !main;
    if (bytes.size() - at < size + 6) return false;
    const std::string header = bytes.substr(at, size);
    at += size + 4;  // the header's CRC
    for (std::size_t extended = Little(bytes, at, 2); extended != 0;
         extended = Little(bytes, at, 2)) {
      at += 2 + extended + 4;
      if (bytes.size() - at < 2) return false;
    }
    at += 2;
    const std::size_t first = static_cast<unsigned char>(header[0]);
    if (first > header.size()) return false;
    if (main) continue;
    Entry entry;
    entry.method = static_cast<unsigned char>(header[5]);
    const std::uint32_t packed = Little(header, 12, 4);
    entry.crc = Little(header, 20, 4);
    entry.path = header.substr(first, header.find('\0', first) - first);
    if (bytes.size() - at < packed) return false;
    entry.data = bytes.substr(at, packed);
    at += packed;
    entries.push_back(entry);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path own = std::filesystem::path(argv[0]).parent_path();
  if (std::filesystem::exists(own / "7z.log")) {
    std::ofstream out(own / "7z.log", std::ios::app | std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
  }
  if (std::filesystem::exists(own / "7z.env")) {
    std::ofstream out(own / "7z.env", std::ios::app | std::ios::binary);
    for (char** variable = environ; *variable != nullptr; ++variable) out << *variable << '\n';
  }
  if (argc < 2 || std::string(argv[1]) != "x") return 7;
  std::string folder = ".";
  std::string type;
  int i = 2;
  for (; i < argc && argv[i][0] == '-'; ++i) {
    const std::string word = argv[i];
    if (word == "--") {
      ++i;
      break;
    }
    if (word.rfind("-o", 0) == 0)
      folder = word.substr(2);
    else if (word.rfind("-t", 0) == 0)
      type = Lower(word.substr(2));
    else if (word != "-y" && word != "-bd" && word != "-ssc-")
      return 7;
  }
  if (i >= argc || (!type.empty() && type != "arj")) return 7;
  std::ifstream in(argv[i], std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  std::vector<Entry> entries;
  if (!in.good() && !in.eof()) return 2;
  if (!ReadArj(bytes, entries)) {
    std::fprintf(stderr, "ERROR: %s: Cannot open the file as archive\n", argv[i]);
    return 2;
  }
  int result = 0;
  for (const Entry& entry : entries) {
    std::string path = entry.path;
    for (char& c : path)
      if (c == '\\') c = '/';
    bool asked = false;
    for (int name = i + 1; name < argc; ++name) asked = asked || Lower(argv[name]) == Lower(path);
    if (!asked) continue;
    if (entry.method != 0) {
      result = 2;
      continue;
    }
    const std::filesystem::path target = std::filesystem::path(folder) / path;
    std::filesystem::create_directories(target.parent_path());
    std::ofstream(target, std::ios::binary) << entry.data;
    if (Crc32(entry.data) != entry.crc) {
      std::fprintf(stderr, "ERROR: CRC Failed : %s\n", path.c_str());
      result = 2;
    }
  }
  return result;
}
