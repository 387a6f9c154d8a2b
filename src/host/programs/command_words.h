// Command lines as plain text rules: the words and redirections the built-in interpreter reads
// in one (command_plan.h makes them a plan), and the form a line takes for cmd.exe.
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

// The null device's name: NUL or NUL:, in any case.
bool IsNullDevice(const std::string& name);

// A command line in parts: the program's own text (command, switches, redirections) and
// words from outside (an archive's path and name), which must reach the program as written.
struct CommandPart {
  std::string text;
  bool fromOutside = false;
};
using CommandParts = std::vector<CommandPart>;

// The parts joined: the line as DOS's interpreter takes it.
std::string JoinedLine(const CommandParts& parts);

// The line as it must follow cmd.exe's /C (with /V:OFF) so that no word from outside starts,
// joins, groups or redirects a command: & | < > ( ) ^ " in such a word are escaped with ^, and
// each % is followed by an empty pair of quotes, which ends a variable's name before it can
// be expanded and which the program's own reading of its arguments removes. The program's
// own parts stay as they are, their redirections included.
std::string CmdExeLine(const CommandParts& parts);

}  // namespace braq
