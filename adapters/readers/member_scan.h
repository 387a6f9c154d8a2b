// The built-in readers' walk through an archive: which headers are asked members,
// and each such member's data, at most the member limit, into a store.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct archive;
struct archive_entry;

namespace braq {

// Where the copies of the asked members go. Begin starts a new copy of names[index]
// (the copy kept before stays); Keep says the copy begun last was read whole and
// within the limit, and now replaces the one kept before.
class MemberStore {
 public:
  virtual ~MemberStore() = default;
  virtual bool Begin(std::size_t index, archive_entry* entry) = 0;
  virtual bool Write(const char* data, std::size_t size) = 0;
  virtual void Keep(std::size_t index) = 0;
};

// What the walk leaves to the format's tool.
enum class HandOver : unsigned char {
  None,
  Archive,  // an asked member is packed in a way this reader cannot decode: the tool reads it all
  Unfound,  // the walk stopped at a header another reader may read: the tool looks for the asked
            // names no whole copy was found of
};

struct ScanResult {
  bool fault = false;  // some asked member was damaged, encrypted, too large or unwritable
  HandOver handOver = HandOver::None;
};

// The formats the built-in readers read.
enum class ArchiveFormat { Zip, Lha };

// A libarchive reader of the one format, unfiltered, so that an archive of another kind under
// this name gives nothing; nullptr when there is no memory for one.
archive* NewArchiveReader(ArchiveFormat format);

// Reads the opened archive of `format` to its end: every regular top-level member whose name
// is one of `names` without regard to case goes to the store, the later copies after the
// earlier. A member larger than `limit` is read no further than that. `adapter` and
// `archiveName` label the lines on stderr; a null `adapter` writes none.
ScanResult ScanMembers(archive* reader, ArchiveFormat format, const std::vector<std::string>& names,
                       std::size_t limit, MemberStore& store, const char* adapter,
                       const char* archiveName);

// The same for the archive of the descriptor `archiveFd` as `format`, with the member limit; an
// archive that cannot be opened as that format is a fault, with a line on stderr.
ScanResult ScanArchive(int archiveFd, ArchiveFormat format, const std::vector<std::string>& names,
                       MemberStore& store, const char* adapter, const char* archiveName);

}  // namespace braq
