// The call the harvest makes of an adapter, read the same way by every adapter.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace braq {

// What the harvest asks of an extractor: "NAME [SWITCH] ARCHIVE MEMBER...".
struct AdapterCall {
  std::string archive;
  std::vector<std::string> names;  // plain names only; others are skipped with a line on stderr
};

// The adapter's arguments as UTF-8 words. On Windows they are read from the wide command line,
// and the system's error dialogs, which no one would answer, are turned off; on POSIX the run's
// hold is taken and every other descriptor of the caller's closed (shared/run_hold.h).
std::vector<std::string> AdapterArguments(int argc, char** argv);

// False, with the exit code to end with, when the words leave nothing to do. The switch the
// line may carry before the archive is the one the extractors' table gives the adapter.
bool ReadCall(const char* adapter, const std::vector<std::string>& words, AdapterCall& call,
              int& exitCode);

// A path of the current directory's (the call's archive) as an absolute one.
std::string AbsolutePath(const std::string& path);

// The one line for an adapter that no table knows; the extractors' table and the adapters'
// own agreeing, it is never written.
void SayUnknownAdapter(const char* adapter);

// An adapter's row in one of the adapters' tables (each row's `adapter` its name); nullptr,
// with that line, when the table has none.
template <typename Row, std::size_t N>
const Row* AdapterRow(const Row (&rows)[N], const char* adapter) {
  for (const Row& row : rows)
    if (std::string_view(row.adapter) == adapter) return &row;
  SayUnknownAdapter(adapter);
  return nullptr;
}

}  // namespace braq
