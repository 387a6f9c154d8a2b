// HYP archives on Windows: members stored as they are come straight out of the archive. The
// headers are walked in this process (the walk is a few bounds-checked reads, no decoder).
// Compressed members would need the DOS HYPER under DOSBox, which the Windows program does not run.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/files/descriptors.h"
#include "readers/hyp_reader.h"
#include "readers/hyp_walk.h"
#include "shared/archive_file.h"
#include "shared/delivery.h"
#include "shared/member_limit.h"
#include "shared/verdict.h"

namespace braq {

int ExtractFromHyp(const char* adapter, const AdapterCall& call) {
  std::int64_t length = 0;
  const int archive = OpenArchive(adapter, call.archive, length);
  if (archive < 0) return 1;
  std::vector<HypMember> members;
  std::string problem;
  if (!WalkMembers(ReadsOf(archive), static_cast<std::uint64_t>(length), members, problem)) {
    NoteVerdict(ExtractionVerdict::Damaged);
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
