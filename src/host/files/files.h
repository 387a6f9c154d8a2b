// Files as the program uses them: the directory search, deletes, the record
// file of the catalogue and the text files of the harvest. One file at a time,
// under file number 1; names are DOS names, resolved through the DOS view.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace braq {

// A directory search of ordinary files. Each search is a value of its own, so
// looking for one name never disturbs a listing in progress.
struct DirectorySearch {
  std::vector<std::string> names;  // the matches, as the DOS view lists them
  std::size_t next = 0;
};
DirectorySearch StartDirectorySearch(const std::string& pattern);
// The next match; the empty text ends the matches.
std::string FindNextMatch(DirectorySearch& search);
// The first match of a search of its own.
std::string FindFirstMatch(const std::string& pattern);

// Deletes every ordinary file that matches. No match: 53; a read-only match: 75.
void DeleteFiles(const std::string& name);

// Gives a read-only file its write permission back, so that it can be deleted.
void MakeWritable(const std::string& name);

// Writes out what is buffered and closes every open file.
void CloseAllFiles();

// Record files: read only, sharing nothing denied.
void OpenRecordFile(const std::string& name, int fileNumber, int recordLength);
std::int32_t FileLength(int fileNumber);
void ReadRecord(int fileNumber, std::int32_t recordNumber, unsigned char* area, int length);

// Text files.
enum class TextFileMode { Reading, Appending };
void OpenTextFile(const std::string& name, int fileNumber, TextFileMode mode);

// The next line by the line rules (CR or CR LF end it, a lone LF is a
// character, byte 0 is dropped, Ctrl-Z is the end). Of the line's bytes only
// the first `keep` are kept (after dropping codes 128-255 when
// `dropHighBit`); the rest is read past, so a line of any length takes
// bounded memory.
std::string ReadTextLine(int fileNumber, std::size_t keep = std::numeric_limits<std::size_t>::max(),
                         bool dropHighBit = false);
bool AtEndOfFile(int fileNumber);

// The text's bytes, then CR LF. Written out by CloseAllFiles in one write; a
// write the disk cannot take leaves the file as it was before the open's first
// line and ends the run with 61; memory that cannot hold the lines drops them
// all, so that no part of them is written.
void WriteTextLine(int fileNumber, const std::string& text);

// What stands at a DOS name, a symbolic link taken as itself.
enum class EntryKind { None, Directory, RegularFile, Other };
EntryKind EntryKindAt(const std::string& name);

// Removes whatever stands at a DOS name, a link itself and never its target.
void RemoveEntry(const std::string& name);

// The host's own part of the operations above, one file per platform; host paths, not DOS names.
enum class HostOpen { Record, TextIn, TextOut };
// A regular file's descriptor. A text being read is never opened through a link; a text being
// written is created when `create`. Anything but a regular file stops the run with 75, a refusal
// with the host's error.
int OpenHostFile(const std::string& hostPath, HostOpen how, bool create);
// The bytes written at an offset: 0 or the host error; a file over a size limit fails as full.
int WriteHostFileAt(int descriptor, const std::string& bytes, std::int64_t offset);
// Removes the file or link itself, never a link's target: 0 or the host error.
int RemoveHostFile(const std::string& hostPath);
// A regular read-only file made writable; a link is never given rights on its target.
void MakeHostFileWritable(const std::string& hostPath);
EntryKind HostEntryKind(const std::string& hostPath);  // a link as itself

}  // namespace braq
