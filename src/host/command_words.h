// The built-in interpreter's reading of a command line, as plain text rules.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace braq {

// Words split at blanks and the redirections ">", ">>" and "<", with or without
// a blank before the file.
struct CommandWords {
  std::vector<std::string> words;
  std::string inputFrom;  // empty: none
  std::string outputTo;   // empty: none
  bool appendOutput = false;
};
CommandWords SplitCommandLine(const std::string& line);

// Where the line names a file: the first word after the program that is a DOS path or a bare
// 8.3 name with an extension, the archive of an extractor line. The words after it name
// members inside the archive. words.size() when no word names a file.
std::size_t ArchiveWordPosition(const std::vector<std::string>& words);

// NUL, NUL: in any case.
bool IsNullDevice(const std::string& name);

}  // namespace braq
