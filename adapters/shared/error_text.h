// The system's words for a host error code (errno on POSIX, a GetLastError() code on Windows),
// for the adapters' lines on stderr.
#pragma once

#include <string>

namespace braq {

std::string HostErrorText(int hostError);

}  // namespace braq
