// Temporary: stands until the DOS view and the file operations land.
#include "host/dos_names.h"
#include "host/dos_view.h"
#include "host/files.h"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {
// Changes a-z alone, whatever the locale: 'a' (97) becomes 'A' (65), and bytes above 127 stay.
std::string UpperCase(const std::string& text) {
  std::string u = text;
  for (char& c : u) if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return u;
}
std::string FindFirstMatch(const std::string&) { return {}; }
std::string FindNextMatch() { return {}; }
// 53 is the number of FileNotFound, the same stop that both open operations below give.
void DeleteFiles(const std::string&) { RunTimeStop(53); }
void MakeWritable(const std::string&) {}
void CloseAllFiles() {}
void OpenRecordFile(const std::string&, int, int) { RunTimeStop(53); }
std::int32_t FileLength(int) { return 0; }
void ReadRecord(int, std::int32_t, unsigned char*, int) {}
void OpenTextFile(const std::string&, int, TextFileMode) { RunTimeStop(53); }
// 62 is InputPastEndOfFile. It agrees with AtEndOfFile, which is always true here: a loop that
// asks first never reads.
std::string ReadTextLine(int, std::size_t, bool) { RunTimeStop(62); }
bool AtEndOfFile(int) { return true; }
void WriteTextLine(int, const std::string&) {}
bool DescriptionFilePresent(const std::string&) { return false; }
}  // namespace braq
