// POSIX only: the run that started the adapter, held through the pipe braq passes to its children
// (host/programs/child_programs.h). An adapter started without one, by hand, works all the same.
#pragma once

namespace braq {

// At the adapter's start: keeps the hold if one was passed and closes every other descriptor
// above the standard three but `alsoKept` (an extraction server's socket), so nothing of its
// caller's reaches the archive's work. With a hold, the adapter gets SIGHUP when its parent ends,
// and ends at once if the run has ended already.
void TakeRunHold(int alsoKept = -1);

// True once the run has ended (never without a hold).
bool RunHoldLost();

// The hold for poll, which sees it hang up; -1 without one.
int RunHoldDescriptor();

}  // namespace braq
