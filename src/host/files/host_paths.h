// Host paths as they stand: what is at a path, the folders of PATH, the program's own folder.
#pragma once

#include <string>
#include <vector>

namespace braq {

// Each follows links; false when nothing is there.
bool IsHostDirectory(const std::string& path);
bool IsHostRegularFile(const std::string& path);
bool IsExecutableFile(const std::string& path);  // a regular file the user may run
// Whether two paths lead to the one directory, however each is spelt or linked.
bool IsSameHostDirectory(const std::string& a, const std::string& b);

// The entries of a list such as PATH ("a:b") or a DOS path list ("C:\\A;C:\\B"),
// in order, empty entries left out.
std::vector<std::string> SplitList(const std::string& list, char separator);

// The folders of PATH in order, empty entries left out (they would mean the
// current directory, which holds the board's files). A fixed list when PATH is not set.
std::vector<std::string> PathFolders();

// A program name with a slash as it stands, else the first executable file of
// that name in the PATH folders. Empty when there is none.
std::string FindOnPath(const std::string& name);
// The same in the folders given.
std::string FindInFolders(const std::string& name, const std::vector<std::string>& folders);

// The program's file as the host started it (argv[0]), noted once at the session's start for
// hosts that do not name the running program's file themselves.
void NoteProgramAsStarted(const char* argv0);

// The running program's file and the folder that holds it, resolved; empty when unknown.
std::string RunningProgramFile();
std::string RunningProgramFolder();

}  // namespace braq
