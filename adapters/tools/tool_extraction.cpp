#include "tools/tool_extraction.h"

#include <cstdint>
#include <cstdio>

#include "host/files/descriptors.h"
#include "host/files/dos_view.h"
#include "host/files/private_folder.h"
#include "host/session/host_errors.h"
#include "jail/jail.h"
#include "jail/jail_environment.h"
#include "shared/delivery.h"
#include "shared/folder_member.h"
#include "shared/member_limit.h"
#include "shared/verdict.h"

namespace braq {
namespace {

// A member the tool left, held open: the checks and the copy all go through this
// descriptor, never again through its name in the folder the tool could write.
struct Member {
  int fd = -1;  // -1: the tool left none
  std::uint64_t size = 0;
};

void CloseMembers(std::vector<Member>& members) {
  for (Member& member : members) {
    if (member.fd >= 0) CloseDescriptor(member.fd);
    member = {};
  }
}

std::vector<Member> FindMembers(const std::string& work, const std::vector<std::string>& names) {
  std::vector<Member> members(names.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    Member& member = members[i];
    member.fd = OpenFolderMember(work, names[i]);
    std::int64_t size = 0;
    if (member.fd >= 0 && FileSizeOf(member.fd, size) == 0) {
      member.size = static_cast<std::uint64_t>(size);
    } else if (member.fd >= 0) {
      CloseDescriptor(member.fd);
      member.fd = -1;
    }
  }
  return members;
}

struct Pass {
  const char* adapter;
  const ToolRun& tool;
  const AdapterCall& call;
  std::string folder;   // the private folder, all the tool may write
  std::string work;     // the tool's current directory inside it
  std::string archive;  // the archive as the tool is given it (ArchiveForTool)
};

// Runs the tool for `names` in a fresh work folder; false, with a line on stderr, when it gave
// nothing to look at.
bool RunPass(const Pass& pass, const std::vector<std::string>& names, int& status) {
  if (!MakeFreshFolder(pass.work)) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", pass.adapter,
                 HostErrorText(LastHostError()).c_str());
    return false;
  }
  const JailedEnd end = RunJailedProgram({pass.folder,
                                          pass.work,
                                          pass.tool.command(pass.archive, names, pass.work),
                                          JailEnvironment(pass.folder),
                                          {AbsolutePath(pass.call.archive)}});
  status = end.status;
  if (RanOutOfTime(pass.adapter, pass.call.archive, end) ||
      EndedBySignal(pass.adapter, pass.call.archive, end))
    return false;
  if (end.startError != 0 || end.status < 0) {
    std::fprintf(stderr, "%s: cannot run %s: %s\n", pass.adapter, pass.tool.label.c_str(),
                 HostErrorText(end.startError).c_str());
    return false;
  }
  return !end.endAsked;
}

// After a pass the tool reported a fault for: a member it left counts only if it extracts it
// alone without one.
int TakeEachAlone(const Pass& pass, const std::vector<bool>& left) {
  const std::vector<std::string>& names = pass.call.names;
  int result = 0;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!left[i]) continue;
    int status = 1;
    std::vector<Member> alone(1);
    if (names.size() > 1) {
      if (!RunPass(pass, {names[i]}, status)) return 1;
      alone = FindMembers(pass.work, {names[i]});
    }
    if (status == 0 && alone[0].fd >= 0 && alone[0].size <= kDescriptionLimit) {
      if (!DeliverMember(pass.adapter, alone[0].fd, 0, alone[0].size, names[i])) result = 1;
    } else {
      NoteVerdict(ExtractionVerdict::Damaged);
      std::fprintf(stderr, "%s: %s: %s is damaged; not extracted\n", pass.adapter,
                   pass.call.archive.c_str(), names[i].c_str());
      result = 1;
    }
    CloseMembers(alone);
  }
  return result;
}

// The tool works one level down, so a member that climbs one ".." still lands inside.
int ExtractInFolder(const Pass& pass) {
  const std::vector<std::string>& names = pass.call.names;
  int status = 0;
  if (!RunPass(pass, names, status)) return 1;
  std::vector<Member> members = FindMembers(pass.work, names);
  int result = 0;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (members[i].fd < 0 ||
        WithinMemberLimit(pass.adapter, pass.call.archive, names[i], members[i].size))
      continue;
    CloseDescriptor(members[i].fd);
    members[i] = {};
    result = 1;
  }
  // The tools' own codes differ even for "member not there": only success is taken from them.
  if (status == 0) {
    for (std::size_t i = 0; i < members.size(); ++i)
      if (members[i].fd >= 0 &&
          !DeliverMember(pass.adapter, members[i].fd, 0, members[i].size, names[i]))
        result = 1;
    CloseMembers(members);
    return result;
  }
  std::vector<bool> left;
  for (const Member& member : members) left.push_back(member.fd >= 0);
  CloseMembers(members);
  return TakeEachAlone(pass, left) != 0 ? 1 : result;
}

}  // namespace

int ExtractInPrivateFolder(const char* adapter, const ToolRun& tool, const AdapterCall& call) {
  const std::string folder = MakePrivateFolder("braq-adapter");
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter,
                 HostErrorText(LastHostError()).c_str());
    return 1;
  }
  const std::string archive = ArchiveForTool(folder, AbsolutePath(call.archive));
  int result = 1;
  if (archive.empty())
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter,
                 HostErrorText(LastHostError()).c_str());
  else
    result = ExtractInFolder({adapter, tool, call, folder, HostPathIn(folder, "x"), archive});
  RemovePrivateFolder(folder);
  return result;
}

}  // namespace braq
