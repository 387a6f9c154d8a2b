// The archive is parsed by a jailed child that can write nothing but two scratch
// files per asked member; this process, which parses nothing, then streams the last
// whole copy of each into a fresh hidden file beside its final name and renames it
// over that name (member_file.h), so a damaged, encrypted, cut-off or oversized member leaves
// nothing behind.
#include <archive.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "host/files/descriptors.h"
#include "jail/jail.h"
#include "readers/member_scan.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"
#include "tools/tool_extraction.h"

namespace braq {
namespace {

enum class Format { Zip, Lha };

struct Reader {
  const char* name;
  Format format;
  Tool otherDecoder;  // for the members packed in a way libarchive cannot decode
};

const Reader kReaders[] = {
    {"PKUNZIP",
     Format::Zip,
     {"PKUNZIP", "unzip", {"-qq", "-o", "-C"}, PatternStyle::None, "unzip"}},
    {"LHA", Format::Lha, {"LHA", "lhasa", {"-eqf"}, PatternStyle::LowerCase, "lhasa"}},
};

// Two scratch files per asked name, in memory: the copy kept and the one being read.
struct Scratch {
  int files[2] = {-1, -1};
};

// What the child leaves for this process, in memory both share.
struct Report {
  bool* otherDecoder;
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
int ScanInJail(const char* adapter, Format format, const AdapterCall& call, int archiveFd,
               const std::vector<Scratch>& scratch, Report& report) {
  archive* reader = archive_read_new();
  if (reader == nullptr) {
    std::fprintf(stderr, "%s: out of memory\n", adapter);
    return 1;
  }
  // Only the one format, unfiltered: an archive of another kind under this name gives nothing.
  archive_read_support_filter_none(reader);
  if (format == Format::Zip)
    archive_read_support_format_zip(reader);
  else
    archive_read_support_format_lha(reader);
  if (archive_read_open_fd(reader, archiveFd, 65536) != ARCHIVE_OK) {
    const char* text = archive_error_string(reader);
    std::fprintf(stderr, "%s: %s: %s\n", adapter, call.archive.c_str(),
                 text != nullptr ? text : "unknown error");
    archive_read_free(reader);
    return 1;
  }
  ScratchStore store(scratch, report);
  const ScanResult result =
      ScanMembers(reader, call.names, kDescriptionLimit, store, adapter, call.archive.c_str());
  *report.otherDecoder = result.otherDecoder;
  archive_read_free(reader);
  return result.fault ? 1 : 0;
}

// Streams a kept copy into the current directory under `name`.
bool Deliver(const char* adapter, int copy, const std::string& name) {
  struct stat info {};
  if (fstat(copy, &info) != 0 || static_cast<std::size_t>(info.st_size) > kDescriptionLimit)
    return false;
  return DeliverMember(adapter, copy, 0, static_cast<std::uint64_t>(info.st_size), name);
}

const Reader* FindReader(const char* name) {
  for (const Reader& reader : kReaders)
    if (std::strcmp(reader.name, name) == 0) return &reader;
  return nullptr;
}

// What the child delivered, after it ended on its own; -1 where it left nothing to take.
int ReadArchive(const Reader& reader, const AdapterCall& call, int archiveFd,
                std::vector<Scratch>& scratch, Report& report) {
  for (Scratch& files : scratch)
    for (int& fd : files.files)
      if ((fd = memfd_create("member", MFD_CLOEXEC)) < 0) {
        std::fprintf(stderr, "%s: cannot keep a member: %s\n", reader.name, std::strerror(errno));
        return -1;
      }
  const JailedEnd end = RunJailed(nullptr, [&] {
    return ScanInJail(reader.name, reader.format, call, archiveFd, scratch, report);
  });
  if (end.timedOut) {
    std::fprintf(stderr, "%s: %s: stopped after %u s; nothing extracted\n", reader.name,
                 call.archive.c_str(), kWallSeconds);
    return -1;
  }
  if (end.startError != 0 || end.status < 0 || end.status > 1) {
    std::fprintf(stderr, "%s: %s: reading failed (%s); nothing extracted\n", reader.name,
                 call.archive.c_str(),
                 end.startError != 0 ? std::strerror(end.startError) : "the reader was stopped");
    return -1;
  }
  return end.status;
}

int ExtractMembers(const Reader& reader, const AdapterCall& call) {
  const int archiveFd = open(call.archive.c_str(), O_RDONLY | O_CLOEXEC);
  if (archiveFd < 0) {
    std::fprintf(stderr, "%s: %s: %s\n", reader.name, call.archive.c_str(), std::strerror(errno));
    return 1;
  }
  const size_t reportSize = 1 + call.names.size();
  void* shared =
      mmap(nullptr, reportSize, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (shared == MAP_FAILED) {
    std::fprintf(stderr, "%s: out of memory\n", reader.name);
    close(archiveFd);
    return 1;
  }
  Report report{static_cast<bool*>(shared), static_cast<signed char*>(shared) + 1};
  *report.otherDecoder = false;
  std::memset(report.kept, -1, call.names.size());
  std::vector<Scratch> scratch(call.names.size());
  int result = ReadArchive(reader, call, archiveFd, scratch, report);
  close(archiveFd);
  const bool otherDecoder = result >= 0 && *report.otherDecoder;
  for (size_t i = 0; i < call.names.size() && result >= 0 && !otherDecoder; ++i) {
    const signed char kept = report.kept[i];
    if ((kept == 0 || kept == 1) &&
        !Deliver(reader.name, scratch[i].files[kept == 0 ? 0 : 1], call.names[i]))
      result = 1;
  }
  for (Scratch& files : scratch)
    for (int fd : files.files)
      if (fd >= 0) close(fd);
  munmap(shared, reportSize);
  if (otherDecoder) return ExtractWithTool(reader.name, reader.otherDecoder, call);
  return result < 0 ? 1 : result;
}

}  // namespace

int RunReadingAdapter(const char* name, int argc, char** argv) {
  const Reader* reader = FindReader(name);
  if (reader == nullptr) {
    std::fprintf(stderr, "%s: not an extractor this adapter knows\n", name);
    return 2;
  }
  AdapterCall call;
  int exitCode = 0;
  if (!ReadCall(name, argc, argv, call, exitCode)) return exitCode;
  CatchSignalsInProcess();
  StartArchiveClock();
  return ExtractMembers(*reader, call);
}

}  // namespace braq
