// An adapter started by braq as its run's extraction server: it jails itself once, keeps workers
// ready, and has each archive braq asks for read by a fresh worker of its own, answering with the
// lines, the exit code and the members the adapter would have given, run for that archive alone.
#pragma once

#include "harvest/extractors.h"

namespace braq {

// True, with the exit code to end with, when this start is braq's start of a server: no
// argument, the variable of host/programs/server_protocol.h naming its descriptor, and a local
// socket there. HYPER, whose DOS route runs DOSBox, does not serve; nor does any Windows adapter,
// since every line there goes through cmd.exe.
bool ServeExtractions(const char* adapter, ExtractorKind kind, int argc, int& exitCode);

}  // namespace braq
