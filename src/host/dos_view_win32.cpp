// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/dos_names.h"
#include "host/dos_view.h"
#include "host/host_errors.h"
#include "host/host_paths.h"
#include "host/run_end.h"

namespace braq {

// There is no HostPath to give back, so RunTimeStop must not return to this function; the same
// holds for each function below.
HostPath ResolveDosPath(const std::string& dosPath) { RunTimeStop(RunError::FeatureUnavailable); }
// An empty optional would read as an answer about the path, so the run stops instead of giving
// one.
std::optional<HostPath> HostPathOf(const std::string& dosPath) { RunTimeStop(RunError::FeatureUnavailable); }
bool LooksLikeDosPath(const std::string& word) { RunTimeStop(RunError::FeatureUnavailable); }
// An empty list could be taken for a pattern that matched nothing; stopping keeps the two apart.
std::vector<std::string> ListMatchingFiles(const std::string& dosPattern) { RunTimeStop(RunError::FeatureUnavailable); }
// Either bool would state something about a file that was not looked at.
bool IsReadOnlyFile(const std::string& hostPath) { RunTimeStop(RunError::FeatureUnavailable); }
DosPlace FindDosPlace(const std::string& dosPath) { RunTimeStop(RunError::FeatureUnavailable); }
DosPlace LocateDosPath(const std::string& dosPath) { RunTimeStop(RunError::FeatureUnavailable); }
std::optional<std::string> FindHostName(const std::string& directory, const std::string& dosName) { RunTimeStop(RunError::FeatureUnavailable); }
std::string HostPathIn(const std::string& directory, const std::string& hostName) { RunTimeStop(RunError::FeatureUnavailable); }
DosMatches FindMatchingFiles(const std::string& dosPattern) { RunTimeStop(RunError::FeatureUnavailable); }
std::vector<MappedDrive> MappedDrives() { RunTimeStop(RunError::FeatureUnavailable); }
std::optional<std::string> DosDirectoryOf(const std::string& hostDirectory) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
