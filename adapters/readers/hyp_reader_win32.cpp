// HYP archives on Windows: members stored as they are come straight out of the archive. The
// headers are walked in this process (the walk is a few bounds-checked reads, no decoder).
// Compressed members would need the DOS HYPER under DOSBox, which this port does not run.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/files/descriptors.h"
#include "host/session/host_errors.h"
#include "readers/hyp_reader.h"
#include "readers/hyp_walk.h"
#include "shared/delivery.h"
#include "shared/error_text.h"
#include "shared/member_limit.h"

namespace braq {
namespace {

// The archive as a host descriptor with its length; -1, with a line on stderr, when it is not
// a file that can be read.
int OpenArchive(const char* adapter, const std::string& archive, std::int64_t& length) {
  const int fd = OpenDescriptor(archive.c_str(), O_RDONLY);
  const int error = fd < 0 ? LastHostError() : 0;
  const bool file =
      fd >= 0 && GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(fd))) == FILE_TYPE_DISK;
  if (file && FileSizeOf(fd, length) == 0) return fd;
  std::fprintf(stderr, "%s: %s: %s\n", adapter, archive.c_str(),
               fd < 0 ? HostErrorText(error).c_str() : "not a file");
  if (fd >= 0) CloseDescriptor(fd);
  return -1;
}

}  // namespace

int ExtractFromHyp(const char* adapter, const AdapterCall& call) {
  std::int64_t length = 0;
  const int archive = OpenArchive(adapter, call.archive, length);
  if (archive < 0) return 1;
  std::vector<HypMember> members;
  std::string problem;
  if (!WalkMembers(ReadsOf(archive), static_cast<std::uint64_t>(length), members, problem)) {
    std::fprintf(stderr, "%s: %s: damaged archive (%s); nothing extracted\n", adapter,
                 call.archive.c_str(), problem.c_str());
    CloseDescriptor(archive);
    return 1;
  }
  std::vector<std::pair<std::string, const HypMember*>> stored;
  for (const std::string& asked : call.names) {
    const HypMember* member = FindAsked(members, asked);
    if (member == nullptr || !WithinMemberLimit(adapter, call.archive, asked, member->originalSize))
      continue;
    // A compressed member that cannot come out leaves the archive untouched, so the
    // harvest never takes the other description in its place.
    if (member->compressed) {
      std::fprintf(stderr,
                   "%s: %s in %s is compressed and cannot be extracted here (no DOS HYPER on "
                   "Windows); nothing extracted\n",
                   adapter, asked.c_str(), call.archive.c_str());
      CloseDescriptor(archive);
      return 1;
    }
    stored.emplace_back(asked, member);
  }
  bool ok = true;
  for (const auto& [asked, member] : stored)
    ok = DeliverMember(adapter, archive, member->dataAt, member->storedSize, asked) && ok;
  CloseDescriptor(archive);
  return ok ? 0 : 1;
}

}  // namespace braq
