// DOS programs of the board, found the way DOS's command interpreter finds them.
#pragma once

#include <optional>
#include <string>

#include "host/programs/dosbox.h"

namespace braq {

// A DOS program a command word names.
struct DosProgram {
  std::string hostPath;    // the program's file on the host
  std::string hostFolder;  // the folder that holds it
  std::string dosName;     // "WCFILE.EXE"
};

// Looks for WORD.COM, WORD.EXE and WORD.BAT (or WORD itself when it has one
// of those extensions), names matched without regard to case: in the current
// directory, then in each directory of BRAQ_DOS_PATH (DOS paths separated by
// ";"). A word that is a DOS path is looked for in its own directory only.
// Directories the DOS view refuses are passed over, and so are the file area's
// (file_area_folders.h): a program there gets one line on standard error.
std::optional<DosProgram> FindDosProgram(const std::string& word);
// The same, never ending the run: a folder the DOS view cannot read holds no program. For the
// adapters, which have no run to end.
std::optional<DosProgram> FindDosProgramIfReadable(const std::string& word);

// The DOSBox run that shows the program the world this program sees: every
// drive at its letter, the current DOS directory, the DOS directories of
// BRAQ_DOS_PATH as the PATH. A directory with no DOS path of its own (the
// current one, the program's) is mounted as a drive of its own. The line's
// first word gives way to the program's DOS path; the rest stays as written.
DosboxRun BoardRun(const DosProgram& program, const std::string& commandLine);

}  // namespace braq
