// POSIX only: the jail as a forked child.
#pragma once

#include <functional>

#include "jail/jail.h"

namespace braq {

// Runs `body` in a forked child, in a session of its own, and waits for it; once it has
// ended, whatever it started is killed too, sessions of their own included. Before
// `body` the child gets the limits of jail.h (files at most kDescriptionLimit + 1 bytes, no
// core files), no new privileges, a Landlock ruleset that lets it read and execute anything
// but write only beneath `writableFolder` (nullptr: nowhere; descriptors opened before
// stay usable) and signal nothing outside, and a filter that refuses sockets. The
// child's exit code is body's result. On a kernel without Landlock the rest still holds.
JailedEnd RunJailed(const char* writableFolder, const std::function<int()>& body);

// For `body`: ends the child so that RunJailed gives `error` as startError.
[[noreturn]] void EndAfterFailedStart(int error);

}  // namespace braq
