// The built-in readers' walk from an archive in memory, as ZIP and as LZH, with the real
// member limit and a small one: only regular top-level FILE_ID.DIZ or DESC.SDI members reach
// the store, no copy passes the limit, and only whole copies are kept.
#include <archive.h>
#include <archive_entry.h>
#include <strings.h>

#include <string>
#include <vector>

#include "fuzz_check.h"
#include "harvest/description.h"
#include "readers/member_scan.h"

namespace {

const std::vector<std::string> kNames = {"FILE_ID.DIZ", "DESC.SDI"};

class CheckingStore : public braq::MemberStore {
 public:
  explicit CheckingStore(std::size_t limit) : limit_(limit) {}

  bool Begin(std::size_t index, archive_entry* entry) override {
    braq::FuzzCheck(index < kNames.size());
    braq::FuzzCheck(archive_entry_filetype(entry) == AE_IFREG);
    braq::FuzzCheck(archive_entry_symlink(entry) == nullptr &&
                    archive_entry_hardlink(entry) == nullptr);
    const char* path = archive_entry_pathname(entry);
    braq::FuzzCheck(path != nullptr);
    std::string name = path;
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    braq::FuzzCheck(strcasecmp(name.c_str(), kNames[index].c_str()) == 0);
    index_ = index;
    copy_.clear();
    return true;
  }

  bool Write(const char* data, std::size_t size) override {
    copy_.append(data, size);
    braq::FuzzCheck(copy_.size() <= limit_);
    return true;
  }

  void Keep(std::size_t index) override {
    braq::FuzzCheck(index == index_ && copy_.size() <= limit_);
    kept_[index] = copy_;
  }

 private:
  std::size_t limit_;
  std::size_t index_ = 0;
  std::string copy_;
  std::string kept_[2];
};

void Scan(const std::uint8_t* data, std::size_t size, braq::ArchiveFormat format,
          std::size_t limit) {
  archive* reader = braq::NewArchiveReader(format);
  if (reader == nullptr) return;
  if (archive_read_open_memory(reader, data, size) == ARCHIVE_OK) {
    CheckingStore store(limit);
    braq::ScanMembers(reader, format, kNames, limit, store, nullptr, "");
  }
  archive_read_free(reader);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  for (braq::ArchiveFormat format : {braq::ArchiveFormat::Zip, braq::ArchiveFormat::Lha})
    for (std::size_t limit : {braq::kDescriptionLimit, std::size_t{40}})
      Scan(data, size, format, limit);
  return 0;
}
