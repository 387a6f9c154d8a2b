// The Debian archivers: each adapter's tool, its safe switches, and the asked names written so
// that it matches them case-insensitively and only at the archive's top level.
#include <cstdio>
#include <cstring>

#include "shared/ending_signals.h"
#include "shared/names.h"
#include "tools/tool_extraction.h"

extern char** environ;

namespace braq {
namespace {

// How the asked member names are written for a tool.
enum class PatternStyle {
  None,         // the tool matches the plain name so itself
  CharClasses,  // arj -p, unar: [Ff][Ii]... against the whole path
  LowerCase,    // nomarch lower-cases every name before it matches
};

struct Tool {
  const char* adapter;
  const char* program;
  std::vector<const char*> leadingArguments;
  PatternStyle style;
  const char* package;  // the Debian package that brings it
};

// PKUNZIP and LHA come here only for what libarchive cannot read.
const Tool kTools[] = {
    {"ARC", "nomarch", {}, PatternStyle::LowerCase, "nomarch"},
    {"ARJ", "arj", {"e", "-p", "-y"}, PatternStyle::CharClasses, "arj"},
    {"PAK", "unar", {"-q", "-f", "-D", "-nr", "-k", "skip"}, PatternStyle::CharClasses, "unar"},
    {"ZOO", "unar", {"-q", "-f", "-D", "-nr", "-k", "skip"}, PatternStyle::CharClasses, "unar"},
    {"PKUNZIP", "unzip", {"-qq", "-o", "-C"}, PatternStyle::None, "unzip"},
    {"LHA", "lhasa", {"-eqf"}, PatternStyle::LowerCase, "lhasa"},
};

// Settings of the tools' own that could undo the safe switches (ARJ_SW can switch paths
// back on, UNZIP and UNZIPOPT can let unzip keep "../").
const char* const kToolSettings[] = {"ARJ_SW=", "UNZIP=", "UNZIPOPT="};

bool IsLetter(char c) { return LowerLetter(c) >= 'a' && LowerLetter(c) <= 'z'; }

std::string Pattern(const std::string& name, PatternStyle style) {
  std::string text;
  switch (style) {
    case PatternStyle::None: return name;
    case PatternStyle::LowerCase:
      for (char c : name) text += LowerLetter(c);
      return text;
    case PatternStyle::CharClasses:
      for (char c : name)
        text +=
            IsLetter(c) ? std::string{'[', UpperLetter(c), LowerLetter(c), ']'} : std::string{c};
      return text;
  }
  return name;
}

// The adapter's environment without the tools' own settings.
std::vector<std::string> ToolEnvironment() {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    bool dropped = false;
    for (const char* setting : kToolSettings)
      dropped = dropped || std::strncmp(*entry, setting, std::strlen(setting)) == 0;
    if (!dropped) environment.emplace_back(*entry);
  }
  return environment;
}

}  // namespace

int ExtractWithTool(const char* adapter, const AdapterCall& call) {
  const Tool* tool = AdapterRow(kTools, adapter);
  if (tool == nullptr) return 2;
  const ToolRun run{std::string(tool->program) + " (Debian package " + tool->package + ")",
                    [tool, archive = AbsolutePath(call.archive)](
                        const std::vector<std::string>& names, const std::string&) {
                      std::vector<std::string> words{tool->program};
                      words.insert(words.end(), tool->leadingArguments.begin(),
                                   tool->leadingArguments.end());
                      words.push_back(archive);
                      for (const std::string& name : names)
                        words.push_back(Pattern(name, tool->style));
                      return words;
                    },
                    ToolEnvironment()};
  CatchSignalsAroundTool();
  const int result = ExtractInPrivateFolder(adapter, run, call);
  ReRaiseCaughtSignal();
  return result;
}

}  // namespace braq
