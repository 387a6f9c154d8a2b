/*
 * Builds the argument words that start an extraction tool, and turns such words into one Windows
 * command line or a line back into words. Splitting undoes the quoting, so the two must change
 * together. A setting is split first, and paths and names go into the finished words afterwards,
 * so a blank or a quote in a path cannot start another word. The command builders return their
 * words unquoted; WindowsCommandLine adds the quotes later.
 */
#include "tools/tool_command.h"

#include <cstddef>

namespace braq {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Each placeholder of `word` replaced once; what replaces it is not looked at again.
std::string Substitute(const std::string& word, const std::string& archive,
                       const std::string& folder) {
  // One pass from left to right: an archive path that itself contains "{folder}" goes in as it
  // stands.
  std::string text;
  for (std::size_t at = 0; at < word.size();) {
    if (word.compare(at, 9, "{archive}") == 0) {
      text += archive;
      at += 9;
    } else if (word.compare(at, 8, "{folder}") == 0) {
      text += folder;
      at += 8;
    } else {
      text += word[at++];
    }
  }
  return text;
}

}  // namespace

std::string QuoteWindowsArgument(const std::string& argument) {
  // An empty argument still gets its quotes, since without them it would vanish from the line and
  // shift those after it.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  // The run of backslashes is held back until the next character shows how to write it: before a
  // quote one becomes three, before a letter it stays one.
  std::size_t backslashes = 0;
  for (char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count only before a quote: there they are doubled, and the quote escaped.
    quoted.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');  // before the closing quote
  return quoted + "\"";
}

std::string WindowsCommandLine(const std::vector<std::string>& arguments) {
  std::string line;
  for (const std::string& argument : arguments) {
    if (!line.empty()) line += ' ';
    line += QuoteWindowsArgument(argument);
  }
  return line;
}

std::vector<std::string> SplitWindowsCommandLine(const std::string& line) {
  std::vector<std::string> words;
  std::size_t at = 0;
  for (;;) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at == line.size()) return words;
    std::string word;
    bool quoted = false;
    // Quotes may open and close inside a word, so a"b c"d is the one word ab cd. An unclosed quote
    // runs to the end of the line.
    while (at < line.size() && (quoted || !IsBlank(line[at]))) {
      std::size_t backslashes = 0;
      while (at < line.size() && line[at] == '\\') {
        ++backslashes;
        ++at;
      }
      if (at < line.size() && line[at] == '"') {
        word.append(backslashes / 2, '\\');
        // Three backslashes and a quote give one backslash and a literal quote; two give one
        // backslash, and the quote opens or closes.
        if (backslashes % 2 == 1) {
          word += '"';
        } else if (quoted && at + 1 < line.size() && line[at + 1] == '"') {
          word += '"';  // "" inside quotes: a quote, as the C runtime reads it
          ++at;
        } else {
          quoted = !quoted;
        }
        ++at;
      } else {
        word.append(backslashes, '\\');
        // After backslashes the next character waits for another round, because a blank there may
        // end the word.
        if (backslashes == 0 && at < line.size()) word += line[at++];
      }
    }
    // A bare "" arrives here as an empty word and is kept.
    words.push_back(word);
  }
}

std::vector<std::string> ToolSettingCommand(const std::string& setting, const std::string& archive,
                                            const std::string& folder,
                                            const std::vector<std::string>& names,
                                            std::string& problem) {
  const std::vector<std::string> words = SplitWindowsCommandLine(setting);
  bool namesArchive = false;
  // The search starts after the program, whose word is never substituted: {archive} there does not
  // count.
  for (std::size_t i = 1; i < words.size(); ++i)
    namesArchive = namesArchive || words[i].find("{archive}") != std::string::npos;
  if (words.empty() || words[0].empty()) {
    problem = "names no program";
    return {};
  }
  if (!namesArchive) {
    problem = "has no {archive}";
    return {};
  }
  std::vector<std::string> command{words[0]};
  for (std::size_t i = 1; i < words.size(); ++i) {
    // Only a word that is exactly {members} expands, and with no names it disappears; inside a
    // longer word it stays as written.
    if (words[i] == "{members}")
      command.insert(command.end(), names.begin(), names.end());
    else
      command.push_back(Substitute(words[i], archive, folder));
  }
  return command;
}

std::vector<std::string> SevenZipCommand(const std::string& program, const std::string& type,
                                         const std::string& archive, const std::string& folder,
                                         const std::vector<std::string>& names) {
  // "x" keeps the members' folders, so only those at the archive's top level land at the
  // top of the work folder; -ssc- matches the names without regard to case.
  std::vector<std::string> command{program,     "x",           "-y", "-bd",  "-ssc-",
                                   "-t" + type, "-o" + folder, "--", archive};
  // The names follow "--", so one that begins with a dash is not read as a switch.
  command.insert(command.end(), names.begin(), names.end());
  return command;
}

}  // namespace braq
