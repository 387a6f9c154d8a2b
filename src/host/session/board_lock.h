// One run per board directory: two runs in one board would delete each other's description
// files and file one area's entries under the other.
#pragma once

#include <string>

namespace braq {

// Takes an exclusive hold on the current directory for the rest of the run. The hold is the
// kernel's advisory lock on a close-on-exec descriptor of the directory itself: nothing is
// created, no child program inherits it, and it ends with the process however that ends.
// A hold another run has ends the run: one line on standard error names the hold, then
// PermissionDenied.
void HoldBoardDirectoryOrStop();

// The host's part: false when another run holds the directory (any other failure ends the run),
// and that line, with the other run's process id where the host tells it.
bool HoldBoardDirectory();
std::string BoardHeldLine();

}  // namespace braq
