// Windows only: the built-in readers' parsing in a job object.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "jail/jail.h"

namespace braq {

// The adapter's own program started again with `arguments` (arguments[0] its path) in a job
// of its own with the limits of jail.h, able to start nothing, its standard input `input` (a
// file handle), its standard error the adapter's; `onOutput` takes its standard output as it
// comes and stops it by giving false.
JailedEnd RunJailedReader(const std::vector<std::string>& arguments, void* input,
                          const std::function<bool(const char*, std::size_t)>& onOutput);

}  // namespace braq
