// The DOS view's rules over the host's own calls: how a DOS path leads to a host path.
#include "host/files/dos_view.h"

#include <algorithm>
#include <map>
#include <unordered_set>
#include <utility>

#include "host/files/dos_names.h"
#include "host/files/host_paths.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

// "C:\" and the 64 characters DOS keeps for a current directory.
constexpr std::size_t kLongestCurrentDirectory = 67;

}  // namespace

// Walks from a host directory already known down through the remaining components, replacing each
// DOS name by the host name found there. HostPathOf and both functions that end the run on a
// refusal build on this walk. The last part is not looked up here: it is returned as a name, and
// the caller decides whether it is a file, a pattern or something not there yet.
DosPlace FindDosPlace(const std::string& dosPath) {
  const CurrentPlace current = FindCurrentPlace();
  const DosPathResult parsed = ParseDosPath(dosPath, current.drive, current.components);
  const std::size_t afterDrive = dosPath.size() >= 2 && dosPath[1] == ':' ? 2 : 0;
  const bool relative = dosPath.size() <= afterDrive || dosPath[afterDrive] != '\\';
  const bool onCurrentDrive = parsed.path.drive == current.drive;
  std::string base;
  std::size_t from = 0;
  // Equal counts mean that no ".." has climbed out of the current directory. The test for a
  // relative path is still needed: when the current directory has no components, "\X" gives 0 on
  // both sides, yet must start from the drive's root.
  if (relative && onCurrentDrive && parsed.keptCurrentComponents == current.components.size()) {
    // Straight from the host's current directory, so a case variant of it never misleads.
    base = current.directory;
    from = parsed.keptCurrentComponents;
  } else {
    // The root of the current drive is already known; DriveRoot is asked for another drive, or
    // when no drive holds the current directory.
    const std::optional<std::string> root =
        onCurrentDrive && !current.root.empty() ? current.root : DriveRoot(parsed.path.drive);
    if (!root) return DosPlace{{}, false, {}, DosRefusal::NoSuchDrive};
    base = *root;
    // These components are host names already, so they are joined without a lookup. With current
    // components a, b, c and the path "..\X", the base becomes root/a/b and the walk starts at X.
    for (; from < parsed.keptCurrentComponents; ++from) {
      base = HostPathIn(base, current.components[from]);
    }
  }
  // This comes after the drive test, so a malformed path on a drive that does not exist is refused
  // as NoSuchDrive. It must come before the component arithmetic below, because a failed parse can
  // leave no components to subtract from.
  if (parsed.problem != DosPathProblem::None) return DosPlace{{}, false, {}, DosRefusal::BadName};

  const std::vector<std::string>& components = parsed.path.components;
  const std::size_t directoryEnd =
      parsed.path.endsWithSeparator ? components.size() : components.size() - 1;
  DosPlace place;
  place.directoryFound = true;
  for (std::size_t i = from; i < directoryEnd; ++i) {
    // A wildcard can stand only in the last part; in a directory it finds nothing.
    const bool wild = components[i].find_first_of("*?") != std::string::npos;
    const std::optional<std::string> hostName =
        place.directoryFound && !wild ? FindHostName(base, components[i]) : std::nullopt;
    if (place.directoryFound && hostName && IsHostDirectory(HostPathIn(base, *hostName))) {
      base = HostPathIn(base, *hostName);
    } else {
      // From the first missing directory on, the parts are joined as given and no longer looked
      // up, so the result still spells out the whole path sought.
      place.directoryFound = false;
      base = HostPathIn(base, components[i]);
    }
  }
  place.directory = base;
  if (!parsed.path.endsWithSeparator && directoryEnd >= from) place.name = components.back();
  return place;
}

namespace {

// The two flags tell three cases apart: the path is there, only its last part is missing (both
// false), or a directory on the way is missing.
HostPath HostPathAt(const DosPlace& place) {
  HostPath host;
  if (place.name.empty()) {
    host.path = place.directory;
    host.exists = place.directoryFound;
    host.directoryMissing = !place.directoryFound;
    return host;
  }
  if (!place.directoryFound) {
    host.path = HostPathIn(place.directory, place.name);
    host.directoryMissing = true;
    return host;
  }
  const std::optional<std::string> hostName = FindHostName(place.directory, place.name);
  host.path = HostPathIn(place.directory, hostName ? *hostName : place.name);
  host.exists = hostName.has_value();
  return host;
}

}  // namespace

DosPlace FindDosPlaceOrStop(const std::string& dosPath) {
  DosPlace place = FindDosPlace(dosPath);
  if (place.refusal == DosRefusal::NoSuchDrive) RunTimeStop(RunError::DeviceUnavailable);
  if (place.refusal == DosRefusal::BadName) RunTimeStop(RunError::BadFileName);
  return place;
}

HostPath HostPathOfOrStop(const std::string& dosPath) {
  return HostPathAt(FindDosPlaceOrStop(dosPath));
}

std::optional<HostPath> HostPathOf(const std::string& dosPath) {
  const DosPlace place = FindDosPlace(dosPath);
  if (place.refusal != DosRefusal::None) return std::nullopt;
  return HostPathAt(place);
}

// Either case of drive letter will do, since ParseDosPath upper-cases the path later. "c:" counts
// as a path; "README" and "12:30" do not.
bool LooksLikeDosPath(const std::string& word) {
  if (word.find('\\') != std::string::npos) return true;
  return word.size() >= 2 && word[1] == ':' &&
         ((word[0] >= 'A' && word[0] <= 'Z') || (word[0] >= 'a' && word[0] <= 'z'));
}

namespace {

// Groups a listing by DOS name and keeps the groups of two or more host names with an ordinary
// file among them. A file "readme" beside a directory "README" is reported; two such directories
// are not.
std::vector<CaseVariants> CaseVariantsOf(const std::vector<ListedEntry>& seen) {
  std::map<std::string, CaseVariants> byDosName;
  std::unordered_set<std::string> withOrdinary;
  for (const ListedEntry& entry : seen) {
    CaseVariants& variants = byDosName[entry.match.dosName];
    variants.dosName = entry.match.dosName;
    variants.hostNames.push_back(entry.match.hostName);
    if (entry.ordinary) withOrdinary.insert(entry.match.dosName);
  }
  std::vector<CaseVariants> found;
  for (auto& [dosName, variants] : byDosName) {
    if (variants.hostNames.size() < 2 || !withOrdinary.contains(dosName)) continue;
    std::sort(variants.hostNames.begin(), variants.hostNames.end());
    found.push_back(std::move(variants));
  }
  return found;
}

}  // namespace

// Needs two passes, because the byte-smallest host name is known only after the whole listing.
// With "readme" followed by "README", the first pass settles on "README", capitals being smaller,
// and the second drops "readme".
std::vector<DosMatch> OrdinaryOnce(std::vector<ListedEntry>& seen,
                                   std::unordered_map<std::string, std::string>& hostNames,
                                   std::vector<CaseVariants>& caseVariants) {
  hostNames.reserve(seen.size());
  bool variants = false;
  for (const ListedEntry& entry : seen) {
    const auto [at, isNew] = hostNames.try_emplace(entry.match.dosName, entry.match.hostName);
    if (isNew) continue;
    variants = true;
    if (entry.match.hostName < at->second) at->second = entry.match.hostName;
  }
  // This must run before the loop below, which moves names out of the listing.
  if (variants) caseVariants = CaseVariantsOf(seen);
  std::vector<DosMatch> matches;
  matches.reserve(seen.size());
  for (ListedEntry& entry : seen) {
    if (!entry.ordinary) continue;
    // The smallest name is chosen among all entries, ordinary or not. If it belongs to a
    // directory, the file of the same DOS name is dropped too, in line with FindHostName, which
    // does not look at the kind either.
    if (variants && hostNames.at(entry.match.dosName) != entry.match.hostName) continue;
    matches.push_back(std::move(entry.match));
  }
  return matches;
}

std::vector<MappedDrive> MappedDrives() {
  std::vector<MappedDrive> drives;
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    if (std::optional<std::string> root = DriveRoot(letter)) drives.push_back({letter, *root});
  }
  return drives;
}

std::optional<std::string> DosDirectoryOf(const std::string& hostDirectory) {
  const std::optional<DrivePlace> place = DrivePlaceOf(hostDirectory);
  if (!place) return std::nullopt;
  std::string dosPath{place->drive, ':'};
  std::string parent = place->root;
  for (const std::string& hostName : place->components) {
    const std::optional<std::string> bytes = DosBytesOf(hostName);
    if (!bytes) return std::nullopt;
    const std::string dosName = UpperCase(*bytes);
    // The lookup back catches case variants: where "bbs" and "BBS" both stand, the name BBS leads
    // to "BBS", so the directory "bbs" gets no DOS path.
    if (!IsDosName(dosName) || FindHostName(parent, dosName) != hostName) return std::nullopt;
    dosPath += "\\" + dosName;
    parent = HostPathIn(parent, hostName);
  }
  if (place->components.empty()) dosPath += "\\";
  // The length is that of the DOS text, drive and first backslash included: 67 characters pass, 68
  // do not.
  if (dosPath.size() > kLongestCurrentDirectory) return std::nullopt;
  return dosPath;
}

}  // namespace braq
