/*
 * Cuts command text into words and redirection targets for the built-in interpreter, and builds
 * lines from parts. ArchiveWordPosition works on the words alone, where SplitCommandLine puts no
 * redirection target. JoinedLine leaves every part untouched, while CmdExeLine alters only the
 * parts marked fromOutside.
 */
#include "host/programs/command_words.h"

#include "host/files/dos_names.h"
#include "host/files/dos_view.h"

namespace braq {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsRedirection(char c) { return c == '>' || c == '<'; }

bool IsCmdExeSpecial(char c) {
  switch (c) {
    case '&':
    case '|':
    case '<':
    case '>':
    case '(':
    case ')':
    case '^':
    case '"': return true;
    default: return false;
  }
}

// The file name after a redirection sign: blanks skipped, then up to the next blank or sign.
std::string TakeRedirectionTarget(const std::string& line, std::size_t& at) {
  while (at < line.size() && IsBlank(line[at])) ++at;
  const std::size_t start = at;
  while (at < line.size() && !IsBlank(line[at]) && !IsRedirection(line[at])) ++at;
  return line.substr(start, at - start);
}

}  // namespace

// A redirection sign ends the word before it just as a blank does: "lha l A.LZH>>out" gives three
// words, outputTo "out" and appendOutput true. Quotes are ordinary characters here, so a blank
// between them still splits.
CommandWords SplitCommandLine(const std::string& line) {
  CommandWords result;
  std::string word;
  std::size_t at = 0;
  while (at < line.size()) {
    const char c = line[at];
    if (!IsBlank(c) && !IsRedirection(c)) {
      word += c;
      ++at;
      continue;
    }
    if (!word.empty()) result.words.push_back(word);
    word.clear();
    ++at;
    if (c == '<') {
      result.inputFrom = TakeRedirectionTarget(line, at);
    } else if (c == '>') {
      const bool append = at < line.size() && line[at] == '>';
      if (append) ++at;
      // A later redirection of the same stream replaces an earlier one.
      result.outputTo = TakeRedirectionTarget(line, at);
      result.appendOutput = append;
    }
  }
  if (!word.empty()) result.words.push_back(word);
  return result;
}

// The search starts at 1 to pass over the program's own word: for "lha e GAMES.LZH README.TXT" it
// returns 2, and README.TXT is left as a member.
std::size_t ArchiveWordPosition(const std::vector<std::string>& words) {
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (LooksLikeDosPath(word)) return i;
    if (word.find('.') != std::string::npos && IsDosName(UpperCase(word))) return i;
  }
  return words.size();
}

bool IsNullDevice(const std::string& name) {
  const std::string upper = UpperCase(name);
  return upper == "NUL" || upper == "NUL:";
}

std::string JoinedLine(const CommandParts& parts) {
  std::string line;
  for (const CommandPart& part : parts) line += part.text;
  return line;
}

std::string CmdExeLine(const CommandParts& parts) {
  std::string line;
  for (const CommandPart& part : parts) {
    if (!part.fromOutside) {
      line += part.text;
      continue;
    }
    // Working per character keeps the added carets and quotes from being escaped themselves: a&b%c
    // becomes a^&b%""c.
    for (const char c : part.text) {
      if (IsCmdExeSpecial(c)) line += '^';
      line += c;
      if (c == '%') line += "\"\"";
    }
  }
  return line;
}

}  // namespace braq
