#include "host/programs/landlock.h"

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace braq {
namespace {

// Landlock's rights by the ABI that brought them; the system's header may be older than the kernel.
constexpr std::uint64_t kFsRightsAbi1 = (1ULL << 13) - 1;  // execute ... make symlink
constexpr std::uint64_t kFsRefer = 1ULL << 13;             // ABI 2
constexpr std::uint64_t kFsTruncate = 1ULL << 14;          // ABI 3
constexpr std::uint64_t kFsIoctlDevice = 1ULL << 15;       // ABI 5
constexpr std::uint64_t kNetBindAndConnectTcp = 3;         // ABI 4
constexpr std::uint64_t kScopeAbstractUnix = 1;            // ABI 6
constexpr std::uint64_t kScopeSignal = 2;                  // ABI 6
// A rule on a file may carry only the rights that act on files.
constexpr std::uint64_t kFileRights = LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_WRITE_FILE |
                                      LANDLOCK_ACCESS_FS_READ_FILE | kFsTruncate | kFsIoctlDevice;
constexpr std::uint64_t kReadRights =
    LANDLOCK_ACCESS_FS_EXECUTE | LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_READ_DIR;
// Writing into files that are there, the rights a device such as /dev/null takes.
constexpr std::uint64_t kWriteFileRights = LANDLOCK_ACCESS_FS_WRITE_FILE | kFsTruncate;

// What a dynamically linked program reads before and while it runs, on a merged /usr and off
// one. Of /etc only the loader's, the locale's and the clock's files, and the user database
// that every user may read and unar looks its user up in (the passwords are elsewhere).
constexpr const char* kSystemReads[] = {
    "/usr",
    "/bin",
    "/sbin",
    "/lib",
    "/lib32",
    "/lib64",
    "/libx32",
    "/etc/ld.so.cache",
    "/etc/ld.so.preload",
    "/etc/locale.alias",
    "/etc/localtime",
    "/etc/timezone",
    "/etc/nsswitch.conf",
    "/etc/passwd",
    "/etc/group",
    "/proc",
    "/dev/zero",
    "/dev/random",
    "/dev/urandom",
};

struct RulesetAttributes {
  std::uint64_t fs = 0;
  std::uint64_t net = 0;
  std::uint64_t scoped = 0;
};

struct PathBeneath {
  std::uint64_t allowed;
  std::int32_t parent;
} __attribute__((packed));

int LandlockAbi() {
  const long abi =
      syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
  return abi < 0 ? 0 : static_cast<int>(abi);
}

std::uint64_t KnownFsRights(int abi) {
  return kFsRightsAbi1 | (abi >= 2 ? kFsRefer : 0) | (abi >= 3 ? kFsTruncate : 0) |
         (abi >= 5 ? kFsIoctlDevice : 0);
}

// `allowed` cut to what the ruleset handles and, on a file, to the rights of files. A path that
// is not there gives true when `needed` is false.
bool AddPathRule(const Ruleset& ruleset, const char* path, std::uint64_t allowed,
                 bool needed = true) {
  PathBeneath rule{0, open(path, O_PATH | O_CLOEXEC)};
  if (rule.parent < 0) return !needed && errno == ENOENT;
  struct stat status {};
  const bool folder = fstat(rule.parent, &status) == 0 && S_ISDIR(status.st_mode);
  rule.allowed = allowed & ruleset.handled & (folder ? ~0ULL : kFileRights);
  // A rule of no right the ruleset handles would be refused, and changes nothing.
  const bool added = rule.allowed == 0 || syscall(SYS_landlock_add_rule, ruleset.fd,
                                                  LANDLOCK_RULE_PATH_BENEATH, &rule, 0) == 0;
  const int error = errno;
  close(rule.parent);
  errno = error;
  return added;
}

}  // namespace

Ruleset MakeRuleset(const LandlockScope& scope) {
  const int abi = LandlockAbi();
  if (abi < 1) return {};
  RulesetAttributes attributes;
  // Bounding writes only leaves devices' controls free too, as a window's drivers need them.
  attributes.fs = KnownFsRights(abi) & (scope.reads ? ~0ULL : ~(kReadRights | kFsIoctlDevice));
  if (abi >= 4 && scope.network) attributes.net = kNetBindAndConnectTcp;
  if (abi >= 6)
    attributes.scoped =
        (scope.abstractSockets ? kScopeAbstractUnix : 0) | (scope.signals ? kScopeSignal : 0);
  const int fd =
      static_cast<int>(syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
  return fd < 0 ? Ruleset{-2, 0} : Ruleset{fd, attributes.fs};
}

void CloseRuleset(Ruleset& ruleset) {
  if (ruleset.fd >= 0) close(ruleset.fd);
  ruleset.fd = -1;
}

bool AllowSystemReads(const Ruleset& ruleset) {
  for (const char* path : kSystemReads)
    if (!AddPathRule(ruleset, path, kReadRights, false)) return false;
  // Programs send what they do not want to /dev/null, tools and shells alike.
  return AddPathRule(ruleset, "/dev/null",
                     LANDLOCK_ACCESS_FS_READ_FILE | LANDLOCK_ACCESS_FS_WRITE_FILE);
}

bool AllowReading(const Ruleset& ruleset, const std::string& path) {
  return AddPathRule(ruleset, path.c_str(), kReadRights, false);
}

bool AllowWritingFiles(const Ruleset& ruleset, const std::string& path) {
  return AddPathRule(ruleset, path.c_str(), kWriteFileRights);
}

bool AllowEverything(const Ruleset& ruleset, const std::string& folder) {
  return AddPathRule(ruleset, folder.c_str(), ~0ULL);
}

bool AllowRemovingFolders(const Ruleset& ruleset, const std::string& folder) {
  return AddPathRule(ruleset, folder.c_str(), LANDLOCK_ACCESS_FS_REMOVE_DIR);
}

bool RestrictToRuleset(const Ruleset& ruleset) {
  return syscall(SYS_landlock_restrict_self, ruleset.fd, 0) == 0;
}

}  // namespace braq
