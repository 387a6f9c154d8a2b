// What the adapters do with the signals that end them (SIGTERM, SIGINT, SIGHUP).
#pragma once

#include <sys/types.h>

namespace braq {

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

}  // namespace braq
