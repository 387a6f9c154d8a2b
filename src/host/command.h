// Running outside programs through the command interpreter.
#pragma once

#include <string>
#include <vector>

namespace braq {

// Runs the line and returns when it has ended, whatever the outcome.
void RunCommand(const std::string& commandLine);

// The built-in interpreter's reading of a line: words split at blanks and the
// redirections ">", ">>" and "<", with or without a blank before the file.
struct CommandWords {
  std::vector<std::string> words;
  std::string inputFrom;  // empty: none
  std::string outputTo;   // empty: none
  bool appendOutput = false;
};
CommandWords SplitCommandLine(const std::string& line);

// NUL, NUL: in any case.
bool IsNullDevice(const std::string& name);

// The folder of the extractor adapters, found beside the program itself.
std::string AdapterFolder();

}  // namespace braq
