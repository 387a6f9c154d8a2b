// Not yet ported: every operation stops the run until the Windows host is written.
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include "host/descriptors.h"
#include "host/dos_names.h"
#include "host/dos_view.h"
#include "host/files.h"
#include "host/host_errors.h"
#include "host/run_end.h"

namespace braq {

// The functions with a result have no return statement, so they rest on RunTimeStop never coming
// back.
DirectorySearch StartDirectorySearch(const std::string& pattern) { RunTimeStop(RunError::FeatureUnavailable); }
// The search is left as it was passed in.
std::string FindNextMatch(DirectorySearch& search) { RunTimeStop(RunError::FeatureUnavailable); }
std::string FindFirstMatch(const std::string& pattern) { RunTimeStop(RunError::FeatureUnavailable); }
// The stop comes before any name is looked up, so no file is removed.
void DeleteFiles(const std::string& name) { RunTimeStop(RunError::FeatureUnavailable); }
void MakeWritable(const std::string& name) { RunTimeStop(RunError::FeatureUnavailable); }
// This stops even when nothing is open, where the POSIX version simply returns.
void CloseAllFiles() { RunTimeStop(RunError::FeatureUnavailable); }
void OpenRecordFile(const std::string& name, int fileNumber, int recordLength) { RunTimeStop(RunError::FeatureUnavailable); }
std::int32_t FileLength(int fileNumber) { RunTimeStop(RunError::FeatureUnavailable); }
// Neither number is checked, so record 0 ends with FeatureUnavailable too, not BadRecordNumber,
// and the area stays unfilled.
void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length) { RunTimeStop(RunError::FeatureUnavailable); }
void OpenTextFile(const std::string& name, int fileNumber, TextFileMode mode) { RunTimeStop(RunError::FeatureUnavailable); }
std::string ReadTextLine(int fileNumber, std::size_t keep,
                         bool dropHighBit) { RunTimeStop(RunError::FeatureUnavailable); }
bool AtEndOfFile(int fileNumber) { RunTimeStop(RunError::FeatureUnavailable); }
// No text is gathered for a later write.
void WriteTextLine(int fileNumber, const std::string& text) { RunTimeStop(RunError::FeatureUnavailable); }
// A stop, not EntryKind::None, so no caller can take an entry for absent.
EntryKind EntryKindAt(const std::string& name) { RunTimeStop(RunError::FeatureUnavailable); }
void RemoveEntry(const std::string& name) { RunTimeStop(RunError::FeatureUnavailable); }

}  // namespace braq
