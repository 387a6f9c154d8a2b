// HYPER (HYP): the adapter reads the archive's stored members itself; compressed ones come only
// from the sysop's own DOS HYPER under DOSBox (POSIX), and on Windows not at all.
#pragma once

#include "shared/adapter_call.h"

namespace braq {

// Gives the exit code.
int ExtractFromHyp(const char* adapter, const AdapterCall& call);

}  // namespace braq
