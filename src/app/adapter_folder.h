// Where the extractor adapters live, as this installation is configured.
#pragma once

#include <string>

namespace braq {

// BRAQ_ADAPTERS when set; else, beside the running program, the folder the build was
// configured to install them in, or the build tree's libexec/braq. Empty when none is there.
std::string AdapterFolder();

}  // namespace braq
