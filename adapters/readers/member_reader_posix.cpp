// The archive is parsed by a jailed child that can write nothing but two scratch
// files per asked member; this process, which parses nothing, then streams the last
// whole copy of each into a fresh hidden file beside its final name and renames it
// over that name (delivery.h), so a damaged, encrypted, cut-off or oversized member leaves
// nothing behind.
#include <archive.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/descriptors.h"
#include "jail/jail_posix.h"
#include "readers/member_reader.h"
#include "readers/member_scan.h"
#include "shared/delivery.h"
#include "shared/ending_signals_posix.h"
#include "shared/verdict.h"

namespace braq {
namespace {

// Archives of our own, a deflated ZIP and a -lh5- LZH member, each a FILE_ID.DIZ of three lines: a
// server's worker reads one before it is given its upload, so that the pages of the reader are
// its own already and the upload's reading costs no fault of theirs.
// clang-format off
constexpr unsigned char kWarmUpZip[] = {
    0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x50, 0x77,
    0x98, 0x5d, 0x7e, 0xf8, 0x1d, 0xf9, 0x49, 0x00, 0x00, 0x00, 0xdb, 0x00,
    0x00, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x46, 0x49, 0x4c, 0x45, 0x5f, 0x49,
    0x44, 0x2e, 0x44, 0x49, 0x5a, 0xcd, 0xcc, 0xc1, 0x09, 0x80, 0x30, 0x0c,
    0x46, 0xe1, 0xbb, 0xe0, 0x0e, 0xff, 0x00, 0x2e, 0xd1, 0x51, 0x42, 0x1b,
    0x49, 0xa1, 0x26, 0x25, 0x89, 0xba, 0xbe, 0xe2, 0x14, 0x5e, 0x1e, 0xdf,
    0xe9, 0x15, 0xc4, 0x41, 0x63, 0xa0, 0x71, 0x54, 0xef, 0x33, 0xbb, 0x29,
    0x6c, 0x87, 0x9d, 0x0e, 0xbb, 0x75, 0x43, 0x18, 0x52, 0x28, 0xdf, 0x30,
    0x9c, 0xa9, 0xb1, 0x43, 0x28, 0x3e, 0xc2, 0x94, 0x41, 0x5e, 0xa5, 0x5f,
    0xbc, 0x2e, 0xe5, 0x77, 0xa3, 0x07, 0x50, 0x4b, 0x01, 0x02, 0x14, 0x03,
    0x14, 0x00, 0x00, 0x00, 0x08, 0x00, 0x50, 0x77, 0x98, 0x5d, 0x7e, 0xf8,
    0x1d, 0xf9, 0x49, 0x00, 0x00, 0x00, 0xdb, 0x00, 0x00, 0x00, 0x0b, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01,
    0x00, 0x00, 0x00, 0x00, 0x46, 0x49, 0x4c, 0x45, 0x5f, 0x49, 0x44, 0x2e,
    0x44, 0x49, 0x5a, 0x50, 0x4b, 0x05, 0x06, 0x00, 0x00, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x39, 0x00, 0x00, 0x00, 0x72, 0x00, 0x00, 0x00, 0x00,
    0x00};
constexpr unsigned char kWarmUpLzh[] = {
    0x2d, 0x00, 0x2d, 0x6c, 0x68, 0x35, 0x2d, 0x44, 0x00, 0x00, 0x00, 0xdb,
    0x00, 0x00, 0x00, 0x19, 0x33, 0x2d, 0x6b, 0x20, 0x02, 0x0b, 0x12, 0x00,
    0x05, 0x00, 0x00, 0xf1, 0x1a, 0x0e, 0x00, 0x01, 0x46, 0x49, 0x4c, 0x45,
    0x5f, 0x49, 0x44, 0x2e, 0x44, 0x49, 0x5a, 0x00, 0x00, 0x00, 0x44, 0x4b,
    0x8e, 0x89, 0xac, 0x87, 0x3e, 0x91, 0xef, 0xfe, 0x86, 0x80, 0x1a, 0x0b,
    0x26, 0xc3, 0x02, 0x4c, 0x83, 0x00, 0x56, 0x9d, 0x18, 0xd3, 0xc3, 0x00,
    0x02, 0x80, 0x5b, 0x09, 0xe0, 0xb3, 0x91, 0x83, 0x9b, 0xc2, 0xf3, 0x4a,
    0xec, 0x1f, 0x70, 0xfd, 0x40, 0x7f, 0x1b, 0x51, 0x2e, 0x29, 0x0a, 0xbd,
    0x06, 0x20, 0xcb, 0x07, 0x01, 0x0a, 0x7e, 0x90, 0x76, 0x30, 0x51, 0x74,
    0x5e, 0xcf, 0x4b, 0x7f, 0x90, 0x00};
// clang-format on

// A store that keeps nothing.
class DiscardingStore : public MemberStore {
 public:
  bool Begin(std::size_t, archive_entry*) override { return true; }
  bool Write(const char*, std::size_t) override { return true; }
  void Keep(std::size_t) override {}
};

// Two scratch files per asked name, in memory: the copy kept and the one being read.
struct Scratch {
  int files[2] = {-1, -1};
};

// What the child leaves for this process, in memory both share.
struct Report {
  HandOver* handOver;
  signed char* kept;  // per asked name: the scratch file with its last whole copy, or -1
};

class ScratchStore : public MemberStore {
 public:
  ScratchStore(const std::vector<Scratch>& scratch, Report& report)
      : scratch_(scratch), report_(report) {}

  bool Begin(std::size_t index, archive_entry*) override {
    fd_ = scratch_[index].files[report_.kept[index] == 0 ? 1 : 0];
    return ftruncate(fd_, 0) == 0 && lseek(fd_, 0, SEEK_SET) == 0;
  }

  bool Write(const char* data, std::size_t size) override { return WriteAll(fd_, data, size) == 0; }

  void Keep(std::size_t index) override {
    report_.kept[index] = static_cast<signed char>(fd_ == scratch_[index].files[0] ? 0 : 1);
  }

 private:
  const std::vector<Scratch>& scratch_;
  Report& report_;
  int fd_ = -1;
};

// The child's work: 0 when every asked member it met was read whole, 1 otherwise.
int ScanInJail(const Reader& reader, const AdapterCall& call, int archiveFd,
               const std::vector<Scratch>& scratch, Report& report) {
  ScratchStore store(scratch, report);
  const ScanResult result = ScanArchive(archiveFd, reader.format, call.names, store, reader.adapter,
                                        call.archive.c_str());
  *report.handOver = result.handOver;
  return ExitCodeWithVerdicts(result.fault ? 1 : 0);
}

// Streams a kept copy into the current directory under `name`.
bool Deliver(const char* adapter, int copy, const std::string& name) {
  std::int64_t size = 0;
  if (FileSizeOf(copy, size) != 0 || static_cast<std::uint64_t>(size) > kDescriptionLimit)
    return false;
  return DeliverMember(adapter, copy, 0, static_cast<std::uint64_t>(size), name);
}

// Memory files for the copies, sealed once whole when a server hands them on; false, with the
// line, when there is no room for them.
bool MakeScratch(const char* adapter, std::vector<Scratch>& scratch) {
  for (Scratch& files : scratch)
    for (int& fd : files.files)
      if ((fd = memfd_create("member", MFD_CLOEXEC | MFD_ALLOW_SEALING)) < 0) {
        std::fprintf(stderr, "%s: cannot keep a member: %s\n", adapter,
                     HostErrorText(errno).c_str());
        return false;
      }
  return true;
}

void CloseScratch(std::vector<Scratch>& scratch) {
  for (Scratch& files : scratch)
    for (int& fd : files.files)
      if (fd >= 0) close(fd);
}

// What the child delivered, after it ended on its own; -1 where it left nothing to take.
int ReadArchive(const Reader& reader, const AdapterCall& call, int archiveFd,
                std::vector<Scratch>& scratch, Report& report) {
  if (!MakeScratch(reader.adapter, scratch)) return -1;
  const JailedEnd end =
      RunJailed({}, [&] { return ScanInJail(reader, call, archiveFd, scratch, report); });
  return ScanEnded(reader.adapter, call.archive, end) ? end.status : -1;
}

int ExtractMembers(const Reader& reader, const AdapterCall& call) {
  // Not only a regular file: libarchive reads the archive in order, so a pipe will do.
  const int archiveFd = open(call.archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (archiveFd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", reader.adapter, call.archive.c_str(),
                 HostErrorText(errno).c_str());
    return 1;
  }
  const size_t reportSize = 1 + call.names.size();
  void* shared =
      mmap(nullptr, reportSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::fprintf(stderr, "%s: out of memory\n", reader.adapter);
    close(archiveFd);
    return 1;
  }
  Report report{static_cast<HandOver*>(shared), static_cast<signed char*>(shared) + 1};
  *report.handOver = HandOver::None;
  std::memset(report.kept, -1, call.names.size());
  std::vector<Scratch> scratch(call.names.size());
  int result = ReadArchive(reader, call, archiveFd, scratch, report);
  close(archiveFd);
  const HandOver handOver = result >= 0 ? *report.handOver : HandOver::None;
  std::vector<bool> found(call.names.size(), false);
  for (size_t i = 0; i < call.names.size() && result >= 0 && handOver != HandOver::Archive; ++i) {
    const signed char kept = report.kept[i];
    found[i] = kept == 0 || kept == 1;
    if (found[i] && !Deliver(reader.adapter, scratch[i].files[kept == 0 ? 0 : 1], call.names[i]))
      result = 1;
  }
  CloseScratch(scratch);
  munmap(shared, reportSize);
  if (result < 0) return 1;
  return ExtractTheRestWithTool(reader.adapter, call, handOver, found, result);
}

}  // namespace

int ExtractByReading(const char* adapter, const AdapterCall& call) {
  const Reader* reader = FindReader(adapter);
  if (reader == nullptr) return 2;
  CatchSignalsInProcess();
  return ExtractMembers(*reader, call);
}

bool RunAsScanChild(const char*, const std::vector<std::string>&, int&) { return false; }

void WarmUpReader(const char* adapter) {
  const Reader* reader = FindReader(adapter);
  if (reader == nullptr) return;
  const bool zip = reader->format == ArchiveFormat::Zip;
  archive* walk = NewArchiveReader(reader->format);
  DiscardingStore store;
  if (walk != nullptr &&
      archive_read_open_memory(walk, zip ? kWarmUpZip : kWarmUpLzh,
                               zip ? sizeof kWarmUpZip : sizeof kWarmUpLzh) == ARCHIVE_OK)
    ScanMembers(walk, reader->format, {"FILE_ID.DIZ"}, kDescriptionLimit, store, nullptr, nullptr);
  if (walk != nullptr) archive_read_free(walk);
  ForgetVerdicts();
}

ServedScan ScanForServer(const char* adapter, const AdapterCall& call, int archiveFd) {
  ServedScan served;
  const Reader* reader = FindReader(adapter);
  std::vector<Scratch> scratch(call.names.size());
  std::vector<signed char> kept(call.names.size(), -1);
  Report report{&served.handOver, kept.data()};
  if (reader == nullptr || !MakeScratch(adapter, scratch)) {
    CloseScratch(scratch);
    return served;
  }
  served.exitCode = ScanInJail(*reader, call, archiveFd, scratch, report);
  for (std::size_t i = 0; i < call.names.size(); ++i) {
    const int keep = kept[i] == 0 || kept[i] == 1 ? kept[i] : -1;
    served.kept.push_back(keep >= 0 ? scratch[i].files[keep] : -1);
    if (keep >= 0) scratch[i].files[keep] = -1;
  }
  CloseScratch(scratch);
  return served;
}

}  // namespace braq
