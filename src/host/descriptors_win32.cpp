// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/descriptors.h"
#include "host/run_end.h"

namespace braq {

int OpenDescriptor(const char* path, int flags, unsigned mode) { RunTimeStop(RunError::FeatureUnavailable); }
int WriteAll(int descriptor, const void* bytes, std::size_t length) { RunTimeStop(RunError::FeatureUnavailable); }
int WriteAllAt(int descriptor, const void* bytes, std::size_t length, std::int64_t offset) { RunTimeStop(RunError::FeatureUnavailable); }
int ReadAllAt(int descriptor, void* into, std::size_t length, std::int64_t offset,
              std::size_t& got) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
