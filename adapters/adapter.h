// An extractor adapter: takes the line the harvest gives an extractor
// ("ARJ e ARCHIVE FILE_ID.DIZ DESC.SDI") and writes the asked members into
// the current directory.
#pragma once

namespace braq {

// `name` is the extractor's command word; argv as the program received it.
// Both return the exit code.

// ARC, ARJ, PAK, ZOO: a Debian tool does the work.
int RunAdapter(const char* name, int argc, char** argv);

// PKUNZIP (ZIP) and LHA (LZH): the adapter reads the archive itself, with libarchive.
int RunReadingAdapter(const char* name, int argc, char** argv);

// HYPER (HYP): stored members read directly, compressed ones by DOS HYPER under DOSBox.
int RunHypAdapter(const char* name, int argc, char** argv);

}  // namespace braq
