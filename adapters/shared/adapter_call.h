// What the adapters share: the call the harvest makes, names compared without case, the
// check before a delivered member replaces a name in the current directory, and (POSIX) the
// ending signals.
#pragma once

#include <string>
#include <vector>

#ifdef _WIN32
// UTF-8 and UTF-16 at the edge to Windows' wide calls.
#include "host/files/wide_text.h"
#else
#include <sys/types.h>
#endif

namespace braq {

// What the harvest asks of an extractor: "NAME [SWITCH] ARCHIVE MEMBER...".
struct AdapterCall {
  std::string archive;
  std::vector<std::string> names;  // plain names only; others are skipped with a line on stderr
};

// The adapter's arguments as UTF-8 words. On Windows they are read from the wide command line,
// and the system's error dialogs, which no one would answer, are turned off.
std::vector<std::string> AdapterArguments(int argc, char** argv);

// False, with the exit code to end with, when the arguments leave nothing to do. The switch
// the line may carry before the archive is the one the extractors' table gives the adapter.
bool ReadCall(const char* adapter, int argc, char** argv, AdapterCall& call, int& exitCode);

// A path of the current directory's as an absolute one.
std::string AbsolutePath(const std::string& path);

bool SameIgnoringCase(const std::string& a, const std::string& b);

// False, with one line on stderr, when `name` exists in the current directory
// as something a rename must not replace (anything but a file or a link).
bool MayReplace(const char* adapter, const std::string& name);

#ifdef _WIN32
// The system's text for a GetLastError code.
std::string WindowsErrorText(unsigned long code);
// A fresh folder of the adapter's own under the user's temporary folder; empty when none can
// be made (GetLastError tells why). Removed with all it holds, reparse points as themselves.
std::string MakeWorkFolder();
void RemoveWorkFolder(const std::string& folder);
#else
// While a tool runs: a signal is noted and passed on to the tool; the adapter
// cleans up and ends by it afterwards (ReRaiseCaughtSignal).
void CatchSignalsAroundTool();
void SetToolChild(pid_t child);  // 0 once the tool has ended
void KillToolChild(int number);  // the child and its session; safe in a signal handler
bool SignalCaught();
void ReRaiseCaughtSignal();

// While the adapter reads an archive itself: a signal removes the partial
// file named by SetPartialFile, if any, and ends the adapter at once.
void CatchSignalsInProcess();
// Around creating or renaming the partial file, so that the name the signal
// handler sees always matches what is on disk; also around starting a child,
// so that the handlers and the wall clock always know it.
void HoldSignals();
void ReleaseSignals();
void SetPartialFile(const char* name);  // nullptr: none
// The signals both kinds of handling catch, so that a jailed child gets them back at their
// defaults.
void RestoreSignalDefaults();
#endif

}  // namespace braq
