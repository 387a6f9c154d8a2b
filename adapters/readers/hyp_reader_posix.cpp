// HYP archives: a run of members, each a header followed by its data. Members
// stored as they are come straight out of the archive; compressed ones only
// through the sysop's own DOS HYPER program, run under DOSBox in a private folder.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "harvest/extractors.h"
#include "host/files/descriptors.h"
#include "host/files/private_folder.h"
#include "host/programs/dos_programs.h"
#include "host/programs/dosbox.h"
#include "host/programs/file_area_folders.h"
#include "jail/jail_environment.h"
#include "jail/jail_posix.h"
#include "readers/hyp_reader.h"
#include "readers/hyp_walk.h"
#include "shared/archive_file.h"
#include "shared/delivery.h"
#include "shared/ending_signals_posix.h"
#include "shared/folder_member.h"
#include "shared/member_limit.h"
#include "shared/verdict.h"

namespace braq {
namespace {

// DOS HYPER extracts with the switch the harvest gives its extractor.
constexpr std::string_view kSwitch = ExtractorNamed("HYPER")->switchWord;
constexpr const char* kArchiveInDosbox = "ARCHIVE.HYP";

// What the jailed walk tells the part that delivers: where each asked member lies.
struct AskedMember {
  bool found = false;
  bool compressed = false;
  std::uint64_t storedSize = 0;
  std::uint64_t originalSize = 0;
  off_t dataAt = 0;
};
constexpr std::size_t kMostAsked = 8;
struct WalkResult {
  bool intact = false;
  char problem[120] = {};
  AskedMember asked[kMostAsked];
};

// The headers are strangers' bytes: they are walked in the jail, which can write
// nothing, and only the members' places come back through a shared page.
bool WalkInJail(int fd, off_t length, const std::vector<std::string>& names,
                std::vector<AskedMember>& asked, std::string& problem) {
  void* page =
      mmap(nullptr, sizeof(WalkResult), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) {
    problem = HostErrorText(errno);
    return false;
  }
  // cppcheck-suppress legacyUninitvar ; placement new starts the shared page's one object
  auto* result = new (page) WalkResult{};
  const JailedEnd end = RunJailed({}, [&] {
    std::vector<HypMember> members;
    std::string found;
    if (!WalkMembers(ReadsOf(fd), static_cast<std::uint64_t>(length), members, found)) {
      std::snprintf(result->problem, sizeof result->problem, "%s", found.c_str());
      return 0;
    }
    for (std::size_t i = 0; i < names.size() && i < kMostAsked; ++i) {
      if (const HypMember* member = FindAsked(members, names[i]))
        result->asked[i] = {true, member->compressed, member->storedSize, member->originalSize,
                            static_cast<off_t>(member->dataAt)};
    }
    result->intact = true;
    return 0;
  });
  const bool walked = end.status == 0 && !end.timedOut && end.startError == 0;
  const bool intact = walked && result->intact;
  if (!walked) {
    problem = end.timedOut ? "stopped after its time ran out" : "the walk was stopped";
  } else if (!intact) {
    problem.assign(result->problem, strnlen(result->problem, sizeof result->problem));
  }
  for (std::size_t i = 0; intact && i < names.size(); ++i)
    asked.push_back(i < kMostAsked ? result->asked[i] : AskedMember{});
  munmap(page, sizeof(WalkResult));
  return intact;
}

// DOSBox, jailed, with no terminal, no input and no output, on the jail's environment without a
// display or sound; it may write only in `folder`, which holds its settings and HYPER's work
// folder, and read besides only the archive. Gives 0 or the error that kept it from starting.
int RunDosbox(const std::string& folder, const DosboxLaunch& launch, const std::string& archive) {
  std::vector<std::string> environment = JailEnvironment(folder);
  environment.insert(environment.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
  const JailedEnd end =
      RunJailedProgram({folder, launch.folder, launch.arguments, environment, {archive}});
  if (end.timedOut) return ETIME;
  return end.startError;
}

// HYPER's file alone, copied into `folder`, so that DOSBox sees nothing else of the folder it
// was found in.
bool CopyProgram(const DosProgram& program, const std::string& folder) {
  const int source = OpenDescriptor(program.hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  const int target = source < 0 ? -1
                                : OpenDescriptor((folder + "/" + program.dosName).c_str(),
                                                 O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  static char buffer[65536];
  bool copied = target >= 0;
  for (std::int64_t at = 0; copied;) {
    std::size_t got = 0;
    copied = ReadAllAt(source, buffer, sizeof buffer, at, got) == 0 &&
             WriteAll(target, buffer, got) == 0;
    if (got < sizeof buffer) break;
    at += static_cast<std::int64_t>(got);
  }
  if (target >= 0 && CloseDescriptor(target) != 0) copied = false;
  if (source >= 0) CloseDescriptor(source);
  return copied;
}

// The compressed members go to DOS HYPER: the archive and the program on
// drives it cannot write, its current directory an empty folder of its own;
// of what it leaves there only regular files of the asked names come out.
bool ExtractWithDosHyper(const char* adapter, const DosProgram& hyper, const std::string& dosbox,
                         const AdapterCall& call, const std::vector<std::string>& names) {
  const std::string folder = MakePrivateFolder("braq-hyper");
  if (folder.empty()) {
    std::fprintf(stderr, "%s: cannot make a private folder: %s\n", adapter,
                 HostErrorText(errno).c_str());
    return false;
  }
  const std::string work = folder + "/work";
  const std::string in = folder + "/in";
  const std::string program = folder + "/program";
  const std::string archive = AbsolutePath(call.archive);
  bool ok = mkdir(work.c_str(), 0700) == 0 && mkdir(in.c_str(), 0700) == 0 &&
            mkdir(program.c_str(), 0700) == 0 && CopyProgram(hyper, program) &&
            symlink(archive.c_str(), (in + "/" + kArchiveInDosbox).c_str()) == 0;
  DosboxRun run;
  run.drives = {{'C', work, false}, {'D', program, true}, {'E', in, true}};
  run.startDirectory = "C:\\";
  run.searchPath = {"D:\\"};
  run.commandLine =
      "D:\\" + hyper.dosName + " " + std::string(kSwitch) + " E:\\" + kArchiveInDosbox;
  for (const std::string& name : names) run.commandLine += " " + name;
  DosboxLaunch launch;
  // DOSBox's own private folder goes inside this one: the jail lets it write here only.
  ok = ok && setenv("TMPDIR", folder.c_str(), 1) == 0;
  const DosboxProblem problem = ok ? PrepareDosbox(dosbox, run, launch) : DosboxProblem::NoFolder;
  if (problem != DosboxProblem::None) {
    std::fprintf(stderr, "%s: cannot prepare DOSBox for %s\n", adapter, hyper.dosName.c_str());
    RemovePrivateFolder(folder);
    return false;
  }
  CatchSignalsAroundTool();
  const int startError = RunDosbox(folder, launch, archive);
  const int exitCode = FinishDosbox(launch);
  CatchSignalsInProcess();
  const bool started = startError == 0;
  if (!started)
    std::fprintf(stderr, "%s: cannot run %s: %s\n", adapter, dosbox.c_str(),
                 HostErrorText(startError).c_str());
  ok = started && !SignalCaught();
  for (const std::string& name : names) {
    if (!ok) break;
    const int fd = OpenFolderMember(work, name);
    std::int64_t size = 0;
    if (fd < 0 || FileSizeOf(fd, size) != 0) {
      std::fprintf(stderr, "%s: %s did not come out of %s (%s ended with code %d)\n", adapter,
                   name.c_str(), call.archive.c_str(), hyper.dosName.c_str(), exitCode);
      ok = false;
    } else {
      ok = WithinMemberLimit(adapter, call.archive, name, static_cast<std::uint64_t>(size)) &&
           DeliverMember(adapter, fd, 0, static_cast<std::uint64_t>(size), name);
    }
    if (fd >= 0) CloseDescriptor(fd);
  }
  RemovePrivateFolder(folder);
  ReRaiseCaughtSignal();
  return ok;
}

}  // namespace

int ExtractFromHyp(const char* adapter, const AdapterCall& call) {
  CatchSignalsInProcess();
  std::int64_t length = 0;
  const int fd = OpenArchive(adapter, call.archive, length);
  if (fd < 0) return 1;
  std::vector<AskedMember> found;
  std::string problem;
  if (!WalkInJail(fd, length, call.names, found, problem)) {
    NoteVerdict(ExtractionVerdict::Damaged);
    std::fprintf(stderr, "%s: %s: damaged archive (%s); nothing extracted\n", adapter,
                 call.archive.c_str(), problem.c_str());
    close(fd);
    return 1;
  }

  std::vector<std::pair<std::string, AskedMember>> stored;
  std::vector<std::string> compressed;
  for (std::size_t i = 0; i < call.names.size(); ++i) {
    const std::string& asked = call.names[i];
    const AskedMember& member = found[i];
    if (!member.found || !WithinMemberLimit(adapter, call.archive, asked, member.originalSize))
      continue;
    if (member.compressed)
      compressed.push_back(asked);
    else
      stored.emplace_back(asked, member);
  }
  // A compressed member that cannot come out leaves the archive untouched, so the
  // harvest never takes the other description in its place.
  std::optional<DosProgram> hyper;
  std::string dosbox;
  if (!compressed.empty()) {
    // Never an uploaded HYPER.COM: the run names the file area's directories.
    if (const char* areas = std::getenv(kFileAreaVariable)) SetFileAreaDirectoriesFromText(areas);
    hyper = FindDosProgramIfReadable("HYPER");
    if (hyper) dosbox = FindDosbox();
    if (!hyper) {
      std::fprintf(stderr,
                   "%s: %s in %s is compressed: HYPER.EXE under DOSBox is needed to extract it\n",
                   adapter, compressed.front().c_str(), call.archive.c_str());
    } else if (dosbox.empty()) {
      std::fprintf(stderr, "%s: %s\n", adapter, DosboxNeededMessage(hyper->dosName).c_str());
    }
    if (!hyper || dosbox.empty()) {
      close(fd);
      return 1;
    }
  }
  bool ok = true;
  // No structured binding here: clang-tidy 16's optional-access check crashes on one.
  for (const auto& entry : stored) {
    const AskedMember& member = entry.second;
    ok = DeliverMember(adapter, fd, member.dataAt, member.storedSize, entry.first) && ok;
  }
  close(fd);
  if (!compressed.empty())
    ok = ExtractWithDosHyper(adapter, *hyper, dosbox, call, compressed) && ok;
  return ok ? 0 : 1;
}

}  // namespace braq
