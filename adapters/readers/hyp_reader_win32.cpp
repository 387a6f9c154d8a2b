// HYP archives on Windows: members stored as they are come straight out of the archive. The
// headers are walked in this process (the walk is a few bounds-checked reads, no decoder).
// Compressed members would need the DOS HYPER under DOSBox, which this port does not run.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "jail/jail.h"
#include "readers/hyp_walk.h"
#include "shared/adapter_call.h"
#include "shared/delivery.h"
#include "tools/tool_extraction.h"

namespace braq {

int RunHypAdapter(const char* name, int argc, char** argv) {
  AdapterCall call;
  int exitCode = 0;
  if (!ReadCall(name, argc, argv, call, exitCode)) return exitCode;
  HANDLE archive = CreateFileW(WideFromUtf8(call.archive).c_str(), GENERIC_READ, FILE_SHARE_READ,
                               nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER length{};
  if (archive == INVALID_HANDLE_VALUE || GetFileType(archive) != FILE_TYPE_DISK ||
      !GetFileSizeEx(archive, &length)) {
    std::fprintf(
        stderr, "%s: %s: %s\n", name, call.archive.c_str(),
        archive == INVALID_HANDLE_VALUE ? WindowsErrorText(GetLastError()).c_str() : "not a file");
    if (archive != INVALID_HANDLE_VALUE) CloseHandle(archive);
    return 1;
  }
  const ReadArchiveAt readAt = [archive](void* into, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD got = 0;
    return ReadFile(archive, into, static_cast<DWORD>(size), &got, &at) && got == size;
  };
  std::vector<HypMember> members;
  std::string problem;
  if (!WalkMembers(readAt, static_cast<std::uint64_t>(length.QuadPart), members, problem)) {
    std::fprintf(stderr, "%s: %s: damaged archive (%s); nothing extracted\n", name,
                 call.archive.c_str(), problem.c_str());
    CloseHandle(archive);
    return 1;
  }
  std::vector<std::pair<std::string, const HypMember*>> stored;
  for (const std::string& asked : call.names) {
    const HypMember* member = FindAsked(members, asked);
    if (member == nullptr || !WithinMemberLimit(name, call.archive, asked, member->originalSize))
      continue;
    // A compressed member that cannot come out leaves the archive untouched, so the
    // harvest never takes the other description in its place.
    if (member->compressed) {
      std::fprintf(stderr,
                   "%s: %s in %s is compressed and cannot be extracted here (no DOS HYPER on "
                   "Windows); nothing extracted\n",
                   name, asked.c_str(), call.archive.c_str());
      CloseHandle(archive);
      return 1;
    }
    stored.emplace_back(asked, member);
  }
  bool ok = true;
  for (const auto& [asked, member] : stored)
    ok = DeliverFromFile(name, archive, member->dataAt, member->storedSize, asked) && ok;
  CloseHandle(archive);
  return ok ? 0 : 1;
}

}  // namespace braq
