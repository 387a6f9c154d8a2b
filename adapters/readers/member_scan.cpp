#include "readers/member_scan.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "harvest/description.h"
#include "shared/names.h"
#include "shared/verdict.h"

namespace braq {
namespace {

const size_t kNotAsked = static_cast<size_t>(-1);

struct Labels {
  const char* adapter;
  const char* archiveName;
};

void Say(const Labels& labels, const std::string& text) {
  if (labels.adapter != nullptr)
    std::fprintf(stderr, "%s: %s: %s\n", labels.adapter, labels.archiveName, text.c_str());
}

std::string ErrorText(archive* reader) {
  const char* text = archive_error_string(reader);
  return text != nullptr ? text : "unknown error";
}

// The asked name a header's path stands for, or kNotAsked: only plain names
// at the top level ("./NAME" counts as top level).
size_t AskedIndex(archive_entry* entry, const std::vector<std::string>& names) {
  const char* path = archive_entry_pathname(entry);
  if (path == nullptr) return kNotAsked;
  std::string name = path;
  if (name.rfind("./", 0) == 0) name.erase(0, 2);
  if (name.find('/') != std::string::npos) return kNotAsked;
  for (size_t i = 0; i < names.size(); ++i)
    if (SameIgnoringCase(name, names[i])) return i;
  return kNotAsked;
}

bool IsPlainFile(archive_entry* entry) {
  return archive_entry_filetype(entry) == AE_IFREG && archive_entry_hardlink(entry) == nullptr &&
         archive_entry_symlink(entry) == nullptr;
}

// libarchive's words for a header where every reader stops, not only this one: the archive ends
// inside it or inside the member before it, or the header fails its own check sum.
const char* const kEveryReaderStops[] = {"Truncated", "Premature end-of-file", "header sum error",
                                         "header CRC error"};

// Whether the format's tool may read on where libarchive could not read a header. Its LHA reader
// refuses headers that lhasa and 7-Zip read: a name that is no text in the C locale (bytes 128 to
// 255, as DOS and Amiga names have; it then gives no words at all), a field out of its bounds.
// Its ZIP reader takes such names, and no ZIP header it refuses is known that unzip reads.
bool ToolMayReadOn(archive* reader, ArchiveFormat format) {
  if (format != ArchiveFormat::Lha) return false;
  const char* text = archive_error_string(reader);
  return text == nullptr || std::ranges::none_of(kEveryReaderStops, [text](const char* words) {
           return std::strstr(text, words) != nullptr;
         });
}

enum class Copy { Whole, TooLarge, Unwritable, Damaged, OtherDecoder, ArchiveUnreadable };

// The current entry's data into the store, stopping one byte past the limit.
Copy CopyEntry(archive* reader, MemberStore& store, size_t limit, std::string& problem) {
  static char buffer[65536];
  size_t total = 0;
  for (;;) {
    const size_t room = limit - total + 1;
    const la_ssize_t got =
        archive_read_data(reader, buffer, room < sizeof buffer ? room : sizeof buffer);
    if (got == 0) return Copy::Whole;
    if (got < 0) {
      problem = ErrorText(reader);
      if (got == ARCHIVE_FATAL) return Copy::ArchiveUnreadable;
      // libarchive's words for a compression method it has no decoder for.
      return problem.rfind("Unsupported", 0) == 0 ? Copy::OtherDecoder : Copy::Damaged;
    }
    total += static_cast<size_t>(got);
    if (total > limit) return Copy::TooLarge;
    if (!store.Write(buffer, static_cast<size_t>(got))) return Copy::Unwritable;
  }
}

ExtractionVerdict VerdictOfCopy(Copy copy) {
  switch (copy) {
    case Copy::TooLarge: return ExtractionVerdict::OverLimit;
    case Copy::Unwritable: return ExtractionVerdict::Undelivered;
    case Copy::Damaged:
    case Copy::ArchiveUnreadable: return ExtractionVerdict::Damaged;
    case Copy::Whole:
    case Copy::OtherDecoder: break;
  }
  return ExtractionVerdict::Done;
}

}  // namespace

archive* NewArchiveReader(ArchiveFormat format) {
  archive* reader = archive_read_new();
  if (reader == nullptr) return nullptr;
  archive_read_support_filter_none(reader);
  if (format == ArchiveFormat::Zip)
    archive_read_support_format_zip(reader);
  else
    archive_read_support_format_lha(reader);
  return reader;
}

ScanResult ScanMembers(archive* reader, ArchiveFormat format, const std::vector<std::string>& names,
                       std::size_t limit, MemberStore& store, const char* adapter,
                       const char* archiveName) {
  const Labels labels{adapter, archiveName};
  ScanResult result;
  for (;;) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      if (ToolMayReadOn(reader, format)) {
        result.handOver = HandOver::Unfound;
        return result;
      }
      NoteVerdict(ExtractionVerdict::Damaged);
      Say(labels, ErrorText(reader));
      result.fault = true;
      break;
    }
    const size_t asked = AskedIndex(entry, names);
    if (asked == kNotAsked || !IsPlainFile(entry)) continue;
    const std::string& name = names[asked];
    const std::string tooLarge =
        name + " is larger than " + std::to_string(limit) + " bytes; not extracted";
    if (archive_entry_is_encrypted(entry)) {
      NoteVerdict(ExtractionVerdict::Encrypted);
      Say(labels, name + " is encrypted; not extracted");
      result.fault = true;
      continue;
    }
    if (archive_entry_size_is_set(entry) && archive_entry_size(entry) >= 0 &&
        static_cast<std::size_t>(archive_entry_size(entry)) > limit) {
      NoteVerdict(ExtractionVerdict::OverLimit);
      Say(labels, tooLarge);
      result.fault = true;
      continue;
    }
    std::string problem;
    const Copy copy =
        store.Begin(asked, entry) ? CopyEntry(reader, store, limit, problem) : Copy::Unwritable;
    NoteVerdict(VerdictOfCopy(copy));
    switch (copy) {
      case Copy::Whole: store.Keep(asked); continue;
      case Copy::TooLarge: Say(labels, tooLarge); break;
      case Copy::Unwritable: Say(labels, name + ": cannot keep it: " + std::strerror(errno)); break;
      case Copy::OtherDecoder: result.handOver = HandOver::Archive; return result;
      case Copy::Damaged:
      case Copy::ArchiveUnreadable: Say(labels, name + " not extracted: " + problem); break;
    }
    result.fault = true;
    if (copy == Copy::ArchiveUnreadable) break;
  }
  return result;
}

ScanResult ScanArchive(int archiveFd, ArchiveFormat format, const std::vector<std::string>& names,
                       MemberStore& store, const char* adapter, const char* archiveName) {
  archive* reader = NewArchiveReader(format);
  if (reader == nullptr) {
    std::fprintf(stderr, "%s: out of memory\n", adapter);
    return {true, HandOver::None};
  }
  ScanResult result{true, HandOver::None};
  if (archive_read_open_fd(reader, archiveFd, 65536) == ARCHIVE_OK) {
    result = ScanMembers(reader, format, names, kDescriptionLimit, store, adapter, archiveName);
  } else {
    // Not an archive of the format at all: as damaged as an archive can be.
    NoteVerdict(ExtractionVerdict::Damaged);
    Say({adapter, archiveName}, ErrorText(reader));
  }
  archive_read_free(reader);
  return result;
}

}  // namespace braq
