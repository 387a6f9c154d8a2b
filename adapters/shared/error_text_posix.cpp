/*
 * Gives the C library's text for an errno value.
 */
#include <cstring>

#include "shared/error_text.h"

namespace braq {

std::string HostErrorText(int hostError) { return std::strerror(hostError); }

}  // namespace braq
