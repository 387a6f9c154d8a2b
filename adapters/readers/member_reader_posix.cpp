// The archive is parsed by a jailed child that can write nothing but two scratch
// files per asked member; this process, which parses nothing, then streams the last
// whole copy of each into a fresh hidden file beside its final name and renames it
// over that name (delivery.h), so a damaged, encrypted, cut-off or oversized member leaves
// nothing behind.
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
#include "shared/ending_signals.h"
#include "shared/verdict.h"

namespace braq {
namespace {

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

// What the child delivered, after it ended on its own; -1 where it left nothing to take.
int ReadArchive(const Reader& reader, const AdapterCall& call, int archiveFd,
                std::vector<Scratch>& scratch, Report& report) {
  for (Scratch& files : scratch)
    for (int& fd : files.files)
      if ((fd = memfd_create("member", MFD_CLOEXEC)) < 0) {
        std::fprintf(stderr, "%s: cannot keep a member: %s\n", reader.adapter,
                     HostErrorText(errno).c_str());
        return -1;
      }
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
  for (Scratch& files : scratch)
    for (int fd : files.files)
      if (fd >= 0) close(fd);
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

}  // namespace braq
