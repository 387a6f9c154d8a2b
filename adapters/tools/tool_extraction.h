// An extractor adapter: takes the line the harvest gives an extractor
// ("ARJ e ARCHIVE FILE_ID.DIZ DESC.SDI") and writes the asked members into
// the current directory.
#pragma once

#include <vector>

#include "shared/adapter_call.h"

namespace braq {

// `name` is the extractor's command word; argv as the program received it.
// Both return the exit code.

// ARC, ARJ, PAK, ZOO: a Debian tool does the work (on Windows the tool the sysop names, or
// 7-Zip for ARJ).
int RunAdapter(const char* name, int argc, char** argv);

// PKUNZIP (ZIP) and LHA (LZH): the adapter reads the archive itself, with libarchive.
int RunReadingAdapter(const char* name, int argc, char** argv);

// HYPER (HYP): stored members read directly, compressed ones (POSIX) by DOS HYPER under DOSBox.
int RunHypAdapter(const char* name, int argc, char** argv);

// How the asked member names are written for a tool, so that it matches
// them case-insensitively and only at the archive's top level.
enum class PatternStyle {
  None,         // no tool runs, or the tool matches the plain name so itself
  CharClasses,  // arj -p, unar: [Ff][Ii]... against the whole path
  LowerCase,    // nomarch lower-cases every name before it matches
};

// An archiver the adapter `name` runs; the extractors' table holds the adapter's switch.
struct Tool {
  const char* name;
  const char* program;  // nullptr: no Debian tool reads the format
  std::vector<const char*> leadingArguments;
  PatternStyle style;
  const char* package;
};

// Runs the tool, jailed, in a fresh private folder over `call.archive` and moves the
// asked members it extracted whole and within the member limit into the current directory.
int ExtractWithTool(const char* adapter, const Tool& tool, const AdapterCall& call);

#ifdef _WIN32
// The same on Windows with the program the sysop's setting BRAQ_<adapter>_TOOL names, else
// 7-Zip for the formats it reads; without either, one line on stderr and nothing extracted.
int ExtractWithWindowsTool(const char* adapter, const AdapterCall& call);
#endif

}  // namespace braq
