// The call's archive, opened for reading.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

// A host descriptor of the archive (host/files/descriptors.h) with its length; -1, with one
// line on stderr, when it is not a file that can be read.
int OpenArchive(const char* adapter, const std::string& archive, std::int64_t& length);

}  // namespace braq
