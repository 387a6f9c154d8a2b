// Temporary: stands until the command runner lands.
#include "host/command.h"
#include "host/run_end.h"

namespace braq {
void RunCommand(const std::string& line) { if (line.size() > 124) RunTimeStop(5); }
}  // namespace braq
