// An extractor adapter: takes the line the harvest gives an extractor
// ("ARJ e ARCHIVE FILE_ID.DIZ DESC.SDI") and has a Debian tool do the work.
#pragma once

namespace braq {

// `name` is the extractor's command word (ARC, ARJ, PKUNZIP, HYPER, LHA, PAK,
// ZOO); argv as the program received it. Returns the exit code.
int RunAdapter(const char* name, int argc, char** argv);

}  // namespace braq
