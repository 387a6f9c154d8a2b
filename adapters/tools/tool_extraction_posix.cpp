// The Debian archivers: each adapter's tool, its safe switches, and the asked names written so
// that it matches them case-insensitively and only at the archive's top level.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>

#include "jail/jail_posix.h"
#include "shared/ending_signals_posix.h"
#include "shared/names.h"
#include "tools/tool_extraction.h"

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

}  // namespace

// The link keeps the archive's own name, which some tools read its kind from.
std::string ArchiveForTool(const std::string& folder, const std::string& archive) {
  const std::string place = folder + "/archive";
  std::string link = place + archive.substr(archive.rfind('/'));
  if (mkdir(place.c_str(), 0700) != 0 || symlink(archive.c_str(), link.c_str()) != 0) return "";
  return link;
}

std::string ToolProgramPath(const char* adapter) {
  for (const Tool& tool : kTools)
    if (std::string_view(tool.adapter) == adapter) return FoundProgram(tool.program);
  return {};
}

int ExtractWithTool(const char* adapter, const AdapterCall& call) {
  const Tool* tool = AdapterRow(kTools, adapter);
  if (tool == nullptr) return 2;
  const ToolRun run{std::string(tool->program) + " (Debian package " + tool->package + ")",
                    [tool](const std::string& archive, const std::vector<std::string>& names,
                           const std::string&) {
                      std::vector<std::string> words{tool->program};
                      words.insert(words.end(), tool->leadingArguments.begin(),
                                   tool->leadingArguments.end());
                      words.push_back(archive);
                      for (const std::string& name : names)
                        words.push_back(Pattern(name, tool->style));
                      return words;
                    }};
  CatchSignalsAroundTool();
  const int result = ExtractInPrivateFolder(adapter, run, call);
  ReRaiseCaughtSignal();
  return result;
}

}  // namespace braq
