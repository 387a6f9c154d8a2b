// Each wanted member is streamed into a fresh hidden file beside its final
// name and renamed over that name only once it was read whole, so a damaged,
// encrypted or cut-off member leaves nothing behind.
#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/random.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "adapter.h"
#include "adapter_support.h"

namespace braq {
namespace {

enum class Format { Zip, Lha };

struct Reader {
  const char* name;
  const char* switchWord;  // the harvest's switch before the archive
  Format format;
};

const Reader kReaders[] = {
    {"PKUNZIP", "", Format::Zip},
    {"LHA", "e", Format::Lha},
};

const size_t kNotAsked = static_cast<size_t>(-1);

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

std::string RandomSuffix() {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[6] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long mix =
        static_cast<unsigned long>(now.tv_nsec) ^ (static_cast<unsigned long>(getpid()) << 20);
    for (unsigned char& byte : bytes) {
      byte = static_cast<unsigned char>(mix);
      mix = mix * 6364136223846793005ul + 1442695040888963407ul;
    }
  }
  std::string suffix;
  for (unsigned char byte : bytes) suffix += kLetters[byte % (sizeof kLetters - 1)];
  return suffix;
}

// Creates ".NAME.XXXXXX" in the current directory where nothing of that name
// stands, and records it for the signal handler. Returns the descriptor or -1.
int CreatePartialFile(const std::string& name, std::string& partial) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    partial = "." + name + "." + RandomSuffix();
    HoldSignals();
    int fd = open(partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0) SetPartialFile(partial.c_str());
    int error = errno;
    ReleaseSignals();
    if (fd >= 0 || error != EEXIST) {
      errno = error;
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

void DropPartialFile(const std::string& partial) {
  HoldSignals();
  unlink(partial.c_str());
  SetPartialFile(nullptr);
  ReleaseSignals();
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

enum class Outcome { Delivered, Failed, ArchiveUnreadable };

// Streams the current entry's data into a partial file and renames it to `name`.
Outcome DeliverEntry(const char* adapter, archive* reader, const std::string& name) {
  std::string partial;
  int fd = CreatePartialFile(name, partial);
  if (fd < 0) {
    std::fprintf(stderr, "%s: cannot write %s: %s\n", adapter, name.c_str(), std::strerror(errno));
    return Outcome::Failed;
  }
  static char buffer[65536];
  Outcome outcome = Outcome::Delivered;
  std::string problem;
  for (;;) {
    la_ssize_t got = archive_read_data(reader, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      problem = ErrorText(reader);
      outcome = got == ARCHIVE_FATAL ? Outcome::ArchiveUnreadable : Outcome::Failed;
      break;
    }
    if (!WriteAll(fd, buffer, static_cast<size_t>(got))) {
      problem = std::strerror(errno);
      outcome = Outcome::Failed;
      break;
    }
  }
  if (close(fd) != 0 && outcome == Outcome::Delivered) {
    problem = std::strerror(errno);
    outcome = Outcome::Failed;
  }
  if (outcome == Outcome::Delivered) {
    HoldSignals();
    bool renamed = rename(partial.c_str(), name.c_str()) == 0;
    int error = errno;
    if (renamed) SetPartialFile(nullptr);
    ReleaseSignals();
    if (renamed) return outcome;
    problem = std::strerror(error);
    outcome = Outcome::Failed;
  }
  DropPartialFile(partial);
  std::fprintf(stderr, "%s: %s not extracted: %s\n", adapter, name.c_str(), problem.c_str());
  return outcome;
}

const Reader* FindReader(const char* name) {
  for (const Reader& reader : kReaders)
    if (std::strcmp(reader.name, name) == 0) return &reader;
  return nullptr;
}

// Of the asked names, those the archive holds as regular files at its top
// level go to the current directory; the last whole copy of a name wins.
int ExtractMembers(const char* adapter, Format format, const AdapterCall& call) {
  const std::vector<std::string>& names = call.names;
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

  if (archive_read_open_filename(reader, call.archive.c_str(), 65536) != ARCHIVE_OK) {
    std::fprintf(stderr, "%s: %s: %s\n", adapter, call.archive.c_str(), ErrorText(reader).c_str());
    archive_read_free(reader);
    return 1;
  }
  int result = 0;
  std::vector<bool> delivered(names.size(), false);
  size_t deliveredCount = 0;
  while (deliveredCount < names.size()) {
    archive_entry* entry = nullptr;
    int status = archive_read_next_header(reader, &entry);
    if (status == ARCHIVE_EOF) break;
    if (status < ARCHIVE_WARN) {
      std::fprintf(stderr, "%s: %s: %s\n", adapter, call.archive.c_str(),
                   ErrorText(reader).c_str());
      result = 1;
      break;
    }
    size_t asked = AskedIndex(entry, names);
    if (asked == kNotAsked || !IsPlainFile(entry)) continue;
    if (archive_entry_is_encrypted(entry)) {
      std::fprintf(stderr, "%s: %s is encrypted; not extracted\n", adapter, names[asked].c_str());
      result = 1;
      continue;
    }
    if (!MayReplace(adapter, names[asked])) continue;
    Outcome outcome = DeliverEntry(adapter, reader, names[asked]);
    if (outcome == Outcome::Delivered && !delivered[asked]) {
      delivered[asked] = true;
      ++deliveredCount;
    }
    if (outcome != Outcome::Delivered) result = 1;
    if (outcome == Outcome::ArchiveUnreadable) break;
  }
  archive_read_free(reader);
  return result;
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
  if (!ReadCall(name, reader->switchWord, argc, argv, call, exitCode)) return exitCode;
  CatchSignalsInProcess();
  return ExtractMembers(name, reader->format, call);
}

}  // namespace braq
