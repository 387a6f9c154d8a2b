// The Windows program runs no DOS programs: 64-bit Windows cannot, and its lines go to
// cmd.exe, which finds Windows programs only. So no word names a DOS program here.
#include "host/dos_programs.h"

namespace braq {

std::optional<DosProgram> FindDosProgram(const std::string&) { return std::nullopt; }

DosboxRun BoardRun(const DosProgram&, const std::string& commandLine) {
  DosboxRun run;
  run.commandLine = commandLine;
  return run;
}

}  // namespace braq
