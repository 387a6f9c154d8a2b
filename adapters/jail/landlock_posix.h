// Linux only: Landlock rulesets, built one rule at a time, so that a process can restrict
// itself once and a child of it add a layer of its own (layers only ever narrow).
#pragma once

#include <string>

namespace braq {

// A ruleset that handles every file-system right the kernel knows, binding and connecting TCP
// (no port is ever allowed) and, where the kernel can, signals and abstract sockets to
// processes outside. Without a rule nothing is allowed. -1: the kernel has no Landlock; -2, with
// errno: it has and the ruleset cannot be made.
int MakeRuleset();

// Reading and running the system's programs, libraries, locale and time-zone data, /proc
// (which keeps the memory, environment and descriptors of processes outside the ruleset from
// it) and the harmless devices; writing /dev/null. A path this system lacks is left out.
bool AllowSystemReads(int ruleset);

// Reading `path`, a file or everything beneath a folder; nothing when it is not there.
bool AllowReading(int ruleset, const std::string& path);

// Everything beneath `folder`: reading, writing, making and removing.
bool AllowEverything(int ruleset, const std::string& folder);

// Restricts the calling thread (and all it starts from then on) to the ruleset; false, with
// errno, when the kernel refuses. No new privileges must already be set.
bool RestrictToRuleset(int ruleset);

}  // namespace braq
