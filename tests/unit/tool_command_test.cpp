/*
 * Checks the text side of starting outside tools: joining arguments into one Windows command line,
 * splitting such a line again, and filling a tool setting's placeholders. Joining and splitting
 * are tested against each other and also each against fixed texts, since a mistake made alike in
 * both would pass the round trip. No program is started.
 */
#include "tools/tool_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace braq {
namespace {

using Words = std::vector<std::string>;

TEST(WindowsCommandLine, EveryArgumentComesBackAsItStands) {
  const Words cases[] = {
      {"C:\\Program Files\\7-Zip\\7z.exe", "x", "-oC:\\Temp\\braq x\\x"},
      {"tool", "C:\\FILES\\A&CALC.ARJ", "a b", "", "x\"y", "back\\\\", "q\\\"", "tab\there"},
      {"tool", "C:\\dir with space\\", "trailing\\", "%PATH%", "^&|<>()!"},
  };
  for (const Words& arguments : cases) {
    EXPECT_EQ(SplitWindowsCommandLine(WindowsCommandLine(arguments)), arguments);
  }
}

TEST(WindowsCommandLine, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(QuoteWindowsArgument("FILE_ID.DIZ"), "FILE_ID.DIZ");
  // The backslash at the end is doubled, or it would escape the closing quote.
  EXPECT_EQ(QuoteWindowsArgument("C:\\A B\\"), "\"C:\\A B\\\\\"");
  EXPECT_EQ(QuoteWindowsArgument("say \"hi\""), "\"say \\\"hi\\\"\"");
  EXPECT_EQ(QuoteWindowsArgument(""), "\"\"");
}

// Three backslashes before a quote give one backslash and a plain quote. A doubled quote inside
// quotes gives one quote, and a quote left open runs to the end of the line.
TEST(WindowsCommandLine, SplitsAsTheCRuntimeDoes) {
  const struct {
    const char* line;
    Words words;
  } cases[] = {
      {"  a   b  ", {"a", "b"}},
      {"\"C:\\Program Files\\arc.exe\" x", {"C:\\Program Files\\arc.exe", "x"}},
      {"a\\\\\\\"b c\\d", {"a\\\"b", "c\\d"}},
      {"\"a\"\"b\" c", {"a\"b", "c"}},
      {"\"unclosed quote", {"unclosed quote"}},
  };
  for (const auto& test : cases)
    EXPECT_EQ(SplitWindowsCommandLine(test.line), test.words) << test.line;
}

// The archive's own name contains {folder}, which must stay as it is: text put in is not searched
// again. Spaces in that name do not split it, and {members} becomes one word for each member.
TEST(ToolSetting, PlaceholdersAreReplacedOnceAndMembersAreWordsOfTheirOwn) {
  std::string problem;
  EXPECT_EQ(ToolSettingCommand("\"C:\\Tools\\pak x.exe\" e -o{folder}\\ {archive} {members}",
                               "C:\\FILES\\{folder} & X.PAK", "C:\\T\\w",
                               {"FILE_ID.DIZ", "DESC.SDI"}, problem),
            (Words{"C:\\Tools\\pak x.exe", "e", "-oC:\\T\\w\\", "C:\\FILES\\{folder} & X.PAK",
                   "FILE_ID.DIZ", "DESC.SDI"}));
}

// A refusal is an empty command with its reason in problem. The first word is the program, so a
// setting of {archive} alone still lacks an archive argument.
TEST(ToolSetting, ASettingWithoutProgramOrArchiveIsRefused) {
  const struct {
    const char* setting;
    const char* problem;
  } cases[] = {{"", "names no program"},
               {"   ", "names no program"},
               {"zoo.exe x {folder}", "has no {archive}"},
               {"{archive}", "has no {archive}"}};
  for (const auto& test : cases) {
    std::string problem;
    EXPECT_TRUE(ToolSettingCommand(test.setting, "A.ZOO", "W", {"FILE_ID.DIZ"}, problem).empty());
    EXPECT_EQ(problem, test.problem) << test.setting;
  }
}

}  // namespace
}  // namespace braq
