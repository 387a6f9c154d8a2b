// Linux only: Landlock rulesets, built one rule at a time, so that a process can restrict
// itself once and a child of it add a layer of its own (layers only ever narrow). Used by the
// adapters' jail and by braq's own DOSBox start.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

// What a ruleset takes in hand; what it does not handle stays free.
struct LandlockScope {
  bool reads = true;            // reading, running, device controls (false: only writing)
  bool network = true;          // binding and connecting TCP: no port is ever allowed
  bool abstractSockets = true;  // abstract unix sockets of processes outside
  bool signals = true;          // signals to processes outside
};

// `fd` -1: the kernel has no Landlock; -2, with errno: it has and the ruleset cannot be made.
// Without a rule nothing it handles is allowed.
struct Ruleset {
  int fd = -1;
  std::uint64_t handled = 0;  // the file-system rights it handles, as the kernel knows them
};
Ruleset MakeRuleset(const LandlockScope& scope = {});
void CloseRuleset(Ruleset& ruleset);

// Reading and running the system's programs, libraries, locale and time-zone data, /proc
// (which keeps the memory, environment and descriptors of processes outside the ruleset from
// it) and the harmless devices; writing /dev/null. A path this system lacks is left out.
bool AllowSystemReads(const Ruleset& ruleset);

// Reading `path`, a file or everything beneath a folder; nothing when it is not there.
bool AllowReading(const Ruleset& ruleset, const std::string& path);

// Writing the file `path` (a device such as /dev/null) or the files beneath the folder.
bool AllowWritingFiles(const Ruleset& ruleset, const std::string& path);

// Everything the ruleset handles beneath `folder`: reading, writing, making and removing.
bool AllowEverything(const Ruleset& ruleset, const std::string& folder);

// Removing empty folders beneath `folder` (an extraction server its own root's).
bool AllowRemovingFolders(const Ruleset& ruleset, const std::string& folder);

// Restricts the calling thread (and all it starts from then on) to the ruleset; false, with
// errno, when the kernel refuses. No new privileges must already be set.
bool RestrictToRuleset(const Ruleset& ruleset);

}  // namespace braq
