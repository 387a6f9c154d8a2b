// DOS programs run under DOSBox. Its settings are written into a private
// folder that is removed afterwards; nothing goes into the user's home.
#pragma once

#include <string>
#include <vector>

#include "host/programs/write_bounds.h"

namespace braq {

struct DosboxDrive {
  char letter;             // A to Y; Z is DOSBox's own
  std::string hostFolder;  // absolute
  bool readOnly = false;   // mounted as a CD, so nothing on it can be written
};

struct DosboxRun {
  std::vector<DosboxDrive> drives;
  std::string startDirectory;           // "C:\BBS", on one of the drives
  std::vector<std::string> searchPath;  // DOS directories for the PATH
  std::string commandLine;              // as DOSBox's shell runs it, redirections included
  bool headless = true;
};

// BRAQ_DOSBOX (a path, or a name looked up on PATH), else "dosbox" on PATH.
// Empty when there is none.
std::string FindDosbox();

// Without a display (DISPLAY, WAYLAND_DISPLAY) DOSBox has no window to show.
bool DisplayAvailable();

// The line on standard error when a DOS program is found but DOSBox is not.
std::string DosboxNeededMessage(const std::string& dosName);

enum class DosboxProblem { None, UnsafeText, NoFolder, NoFreeDrive };

// What to start: DOSBox with its arguments and environment. Its standard
// output and error carry only DOSBox's own log and are best discarded.
struct DosboxLaunch {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;
  std::string folder;  // the private folder
};

// Writes the settings for one run. A text that holds a control character
// (which could end a settings line and start another) is refused with UnsafeText.
DosboxProblem PrepareDosbox(const std::string& dosbox, const DosboxRun& run, DosboxLaunch& launch);

// Where DOSBox may write: beneath the roots of the drives it mounts writable and its own folder.
WriteBounds DosboxWriteBounds(const DosboxRun& run, const DosboxLaunch& launch);

// After DOSBox has ended: the DOS program's exit code, -1 when it is not
// known; the private folder is removed.
int FinishDosbox(const DosboxLaunch& launch);

}  // namespace braq
