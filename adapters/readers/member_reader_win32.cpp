// The archive is parsed by a second start of this adapter (a hidden switch) in a job that can
// start nothing, with the archive as its standard input; it writes nothing but a report on its
// standard output: where each copy of an asked member begins, its bytes and whether it was read
// whole. This process, which parses only that report, keeps the last whole copy of each name in
// memory and delivers it through a hidden file renamed over the name (member_file.h).
#include <archive.h>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "jail/jail.h"
#include "readers/member_scan.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

constexpr const char* kScanSwitch = "--braq-scan-child";

struct Reader {
  const char* name;
  const char* format;  // what the hidden switch's child is told
};

const Reader kReaders[] = {{"PKUNZIP", "zip"}, {"LHA", "lzh"}};

// The report's records: a letter, then a 32-bit little-endian number, then (W) that many bytes.
enum Record : char { kBegin = 'B', kBytes = 'W', kKeep = 'K', kOtherDecoder = 'O' };

bool WriteOut(HANDLE out, const void* bytes, std::size_t length) {
  const char* at = static_cast<const char*>(bytes);
  while (length > 0) {
    DWORD written = 0;
    if (!WriteFile(out, at, static_cast<DWORD>(length), &written, nullptr) || written == 0)
      return false;
    at += written;
    length -= written;
  }
  return true;
}

bool WriteRecord(HANDLE out, Record kind, std::uint32_t number) {
  const char record[5] = {
      kind, static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
      static_cast<char>((number >> 16) & 0xFF), static_cast<char>((number >> 24) & 0xFF)};
  return WriteOut(out, record, sizeof record);
}

class ReportStore : public MemberStore {
 public:
  explicit ReportStore(HANDLE out) : out_(out) {}
  bool Begin(std::size_t index, archive_entry*) override {
    return WriteRecord(out_, kBegin, static_cast<std::uint32_t>(index));
  }
  bool Write(const char* data, std::size_t size) override {
    return WriteRecord(out_, kBytes, static_cast<std::uint32_t>(size)) &&
           WriteOut(out_, data, size);
  }
  void Keep(std::size_t index) override {
    WriteRecord(out_, kKeep, static_cast<std::uint32_t>(index));
  }

 private:
  HANDLE out_;
};

// The child: "ADAPTER --braq-scan-child FORMAT ARCHIVE NAME...", the archive on standard input.
int ScanChild(const char* adapter, int argc, char** argv) {
  // Only as the adapter starts it: the archive's file as standard input, never a console.
  if (argc < 5 || GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_DISK) return 2;
  const bool zip = std::strcmp(argv[2], "zip") == 0;
  const std::vector<std::string> names(argv + 4, argv + argc);
  const int archiveFd = _open_osfhandle(reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)),
                                        _O_RDONLY | _O_BINARY);
  archive* reader = archive_read_new();
  if (reader == nullptr || archiveFd < 0) {
    std::fprintf(stderr, "%s: out of memory\n", adapter);
    return 1;
  }
  // Only the one format, unfiltered: an archive of another kind under this name gives nothing.
  archive_read_support_filter_none(reader);
  if (zip)
    archive_read_support_format_zip(reader);
  else
    archive_read_support_format_lha(reader);
  if (archive_read_open_fd(reader, archiveFd, 65536) != ARCHIVE_OK) {
    const char* text = archive_error_string(reader);
    std::fprintf(stderr, "%s: %s: %s\n", adapter, argv[3],
                 text != nullptr ? text : "unknown error");
    archive_read_free(reader);
    return 1;
  }
  HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  ReportStore store(out);
  const ScanResult result = ScanMembers(reader, names, kDescriptionLimit, store, adapter, argv[3]);
  archive_read_free(reader);
  if (result.otherDecoder) WriteRecord(out, kOtherDecoder, 0);
  return result.fault ? 1 : 0;
}

// What the report says, read as it comes; false once it says what no child of ours would.
class ReportReader {
 public:
  explicit ReportReader(std::size_t names) : copying_(names), kept_(names) {}

  bool Take(const char* bytes, std::size_t length) {
    pending_.append(bytes, length);
    std::size_t at = 0;
    while (pending_.size() - at >= 5) {
      const auto kind = static_cast<Record>(pending_[at]);
      std::uint32_t number = 0;
      for (int i = 4; i >= 1; --i)
        number =
            number << 8 | static_cast<unsigned char>(pending_[at + static_cast<std::size_t>(i)]);
      if (kind == kBytes) {
        if (current_ >= copying_.size() || copying_[current_].size() + number > kDescriptionLimit)
          return false;
        if (pending_.size() - at - 5 < number) break;
        copying_[current_].append(pending_, at + 5, number);
        at += 5 + number;
        continue;
      }
      if (kind == kOtherDecoder) {
        otherDecoder_ = true;
      } else if ((kind == kBegin || kind == kKeep) && number < copying_.size()) {
        if (kind == kBegin) {
          current_ = number;
          copying_[number].clear();
        } else if (number == current_) {
          kept_[number] = std::move(copying_[number]);
          copying_[number].clear();
        } else {
          return false;
        }
      } else {
        return false;
      }
      at += 5;
    }
    pending_.erase(0, at);
    return true;
  }

  bool OtherDecoder() const { return otherDecoder_; }
  const std::optional<std::string>& Kept(std::size_t index) const { return kept_[index]; }

 private:
  std::string pending_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  std::vector<std::string> copying_;
  std::vector<std::optional<std::string>> kept_;
  bool otherDecoder_ = false;
};

std::string OwnProgram() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length < path.size()) return Utf8FromWide(path.substr(0, length));
    path.resize(path.size() * 2);
  }
}

int ExtractMembers(const Reader& reader, const AdapterCall& call) {
  HANDLE archive = CreateFileW(WideFromUtf8(call.archive).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (archive == INVALID_HANDLE_VALUE || GetFileType(archive) != FILE_TYPE_DISK) {
    std::fprintf(
        stderr, "%s: %s: %s\n", reader.name, call.archive.c_str(),
        archive == INVALID_HANDLE_VALUE ? WindowsErrorText(GetLastError()).c_str() : "not a file");
    if (archive != INVALID_HANDLE_VALUE) CloseHandle(archive);
    return 1;
  }
  std::vector<std::string> arguments{OwnProgram(), kScanSwitch, reader.format, call.archive};
  arguments.insert(arguments.end(), call.names.begin(), call.names.end());
  ReportReader report(call.names.size());
  bool reportSound = true;
  const JailedEnd end =
      RunJailedReader(arguments, archive, [&](const char* bytes, std::size_t length) {
        return reportSound = report.Take(bytes, length);
      });
  CloseHandle(archive);
  if (end.timedOut) {
    std::fprintf(stderr, "%s: %s: stopped after %u s; nothing extracted\n", reader.name,
                 call.archive.c_str(), kWallSeconds);
    return 1;
  }
  if (end.startError != 0 || !reportSound || end.status < 0 || end.status > 1) {
    const std::string why = end.startError != 0
                                ? WindowsErrorText(static_cast<DWORD>(end.startError))
                            : !reportSound ? "its report was unreadable"
                                           : "the reader was stopped";
    std::fprintf(stderr, "%s: %s: reading failed (%s); nothing extracted\n", reader.name,
                 call.archive.c_str(), why.c_str());
    return 1;
  }
  if (report.OtherDecoder()) return ExtractWithWindowsTool(reader.name, call);
  int result = end.status;
  for (std::size_t i = 0; i < call.names.size(); ++i)
    if (report.Kept(i) && !DeliverBytes(reader.name, *report.Kept(i), call.names[i])) result = 1;
  return result;
}

const Reader* FindReader(const char* name) {
  for (const Reader& reader : kReaders)
    if (std::strcmp(reader.name, name) == 0) return &reader;
  return nullptr;
}

}  // namespace

int RunReadingAdapter(const char* name, int argc, char** argv) {
  const Reader* reader = FindReader(name);
  if (reader == nullptr) {
    std::fprintf(stderr, "%s: not an extractor this adapter knows\n", name);
    return 2;
  }
  if (argc > 1 && std::strcmp(argv[1], kScanSwitch) == 0) return ScanChild(name, argc, argv);
  AdapterCall call;
  int exitCode = 0;
  if (!ReadCall(name, argc, argv, call, exitCode)) return exitCode;
  StartArchiveClock();
  return ExtractMembers(*reader, call);
}

}  // namespace braq
