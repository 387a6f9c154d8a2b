#include "server/serving.h"

namespace braq {

// Every Windows line goes through cmd.exe, each archive to an adapter of its own.
bool ServeExtractions(const char*, ExtractorKind, int, int&) { return false; }

}  // namespace braq
