// The archive is parsed by a second start of this adapter (a hidden switch) in a job that can
// start nothing, with the archive as its standard input; it writes nothing but a report on its
// standard output: where each copy of an asked member begins, its bytes, whether it was read
// whole and what it leaves to the tool. This process, which parses only that report, keeps the last
// whole copy of each name in memory and delivers it through a hidden file renamed over the name
// (delivery.h).
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>

#include "host/files/descriptors.h"
#include "host/files/host_paths.h"
#include "jail/jail_win32.h"
#include "readers/member_reader.h"
#include "shared/archive_file.h"
#include "shared/delivery.h"
#include "shared/verdict.h"

namespace braq {
namespace {

constexpr const char* kScanSwitch = "--braq-scan-child";
constexpr int kReportOut = 1;  // the child's standard output, the pipe RunJailedReader reads

// The report's records: a letter, then a 32-bit little-endian number, then (W) that many bytes.
enum Record : char { kBegin = 'B', kBytes = 'W', kKeep = 'K', kHandOver = 'H' };

bool WriteRecord(Record kind, std::uint32_t number) {
  const char record[5] = {
      kind, static_cast<char>(number & 0xFF), static_cast<char>((number >> 8) & 0xFF),
      static_cast<char>((number >> 16) & 0xFF), static_cast<char>((number >> 24) & 0xFF)};
  return WriteAll(kReportOut, record, sizeof record) == 0;
}

class ReportStore : public MemberStore {
 public:
  bool Begin(std::size_t index, archive_entry*) override {
    return WriteRecord(kBegin, static_cast<std::uint32_t>(index));
  }
  bool Write(const char* data, std::size_t size) override {
    return WriteRecord(kBytes, static_cast<std::uint32_t>(size)) &&
           WriteAll(kReportOut, data, size) == 0;
  }
  void Keep(std::size_t index) override { WriteRecord(kKeep, static_cast<std::uint32_t>(index)); }
};

// The child: "ADAPTER --braq-scan-child ARCHIVE NAME...", the archive on standard input.
int ScanChild(const char* adapter, const std::vector<std::string>& words) {
  const Reader* reader = FindReader(adapter);
  if (reader == nullptr) return 2;
  // Only as the adapter starts it: the archive's file as standard input, never a console.
  if (words.size() < 4 || GetFileType(GetStdHandle(STD_INPUT_HANDLE)) != FILE_TYPE_DISK) return 2;
  const std::vector<std::string> names(words.begin() + 3, words.end());
  // A binary descriptor of its own: the C runtime's descriptor 0 would read the bytes as text.
  const int archiveFd = _open_osfhandle(reinterpret_cast<intptr_t>(GetStdHandle(STD_INPUT_HANDLE)),
                                        _O_RDONLY | _O_BINARY);
  if (archiveFd < 0) {
    std::fprintf(stderr, "%s: out of memory\n", adapter);
    return 1;
  }
  ReportStore store;
  const ScanResult result =
      ScanArchive(archiveFd, reader->format, names, store, adapter, words[2].c_str());
  if (result.handOver != HandOver::None)
    WriteRecord(kHandOver, static_cast<std::uint32_t>(result.handOver));
  return ExitCodeWithVerdicts(result.fault ? 1 : 0);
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
      if (kind == kHandOver && number <= static_cast<std::uint32_t>(HandOver::Unfound)) {
        handOver_ = static_cast<HandOver>(number);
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

  HandOver HandedOver() const { return handOver_; }
  const std::optional<std::string>& Kept(std::size_t index) const { return kept_[index]; }

 private:
  std::string pending_;
  std::size_t current_ = static_cast<std::size_t>(-1);
  std::vector<std::string> copying_;
  std::vector<std::optional<std::string>> kept_;
  HandOver handOver_ = HandOver::None;
};

int ExtractMembers(const char* adapter, const AdapterCall& call) {
  std::int64_t length = 0;
  const int archive = OpenArchive(adapter, call.archive, length);
  if (archive < 0) return 1;
  std::vector<std::string> arguments{RunningProgramFile(), kScanSwitch, call.archive};
  arguments.insert(arguments.end(), call.names.begin(), call.names.end());
  ReportReader report(call.names.size());
  bool reportSound = true;
  const JailedEnd end = RunJailedReader(
      arguments, reinterpret_cast<void*>(_get_osfhandle(archive)),
      [&](const char* bytes, std::size_t size) { return reportSound = report.Take(bytes, size); });
  CloseDescriptor(archive);
  if (!ScanEnded(adapter, call.archive, end, reportSound)) return 1;
  const HandOver handOver = report.HandedOver();
  int result = end.status;
  std::vector<bool> found(call.names.size(), false);
  for (std::size_t i = 0; i < call.names.size() && handOver != HandOver::Archive; ++i) {
    found[i] = report.Kept(i).has_value();
    if (found[i] && !DeliverBytes(adapter, *report.Kept(i), call.names[i])) result = 1;
  }
  return ExtractTheRestWithTool(adapter, call, handOver, found, result);
}

}  // namespace

int ExtractByReading(const char* adapter, const AdapterCall& call) {
  if (FindReader(adapter) == nullptr) return 2;
  return ExtractMembers(adapter, call);
}

bool RunAsScanChild(const char* adapter, const std::vector<std::string>& words, int& exitCode) {
  if (words.size() < 2 || words[1] != kScanSwitch) return false;
  exitCode = ScanChild(adapter, words);
  return true;
}

}  // namespace braq
