/*
 * Checks, as text and without starting a process, how a command becomes the line for cmd.exe:
 * ExtractorLine marks the parts that come from outside, and CmdExeLine escapes those and copies
 * the rest unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "harvest/harvest.h"
#include "host/programs/command_words.h"

namespace braq {
namespace {

TEST(ExtractorLine, IsTheLineAsWrittenWithOnlyThePathAndNameFromOutside) {
  const CommandParts parts = ExtractorLine("ARJ e ", "C:\\FILES\\", "TOOLS.ARJ");
  EXPECT_EQ(JoinedLine(parts), "ARJ e C:\\FILES\\TOOLS.ARJ FILE_ID.DIZ DESC.SDI  > NUL");
  std::string outside;
  for (const CommandPart& part : parts) {
    if (part.fromOutside) outside += part.text;
  }
  EXPECT_EQ(outside, "C:\\FILES\\TOOLS.ARJ");
}

// Names DOS allows that mean something to cmd.exe, and what cmd.exe must be given for each.
TEST(CmdExeLine, EscapesWhatCmdExeWouldReadInAWordFromOutside) {
  // A "^" takes the meaning from the character after it, but not from "%", so two quotes follow
  // each "%": in %""PATH%"" the name between the percents is no longer PATH. "!" stays, as it
  // means something only under delayed expansion.
  const std::pair<const char*, const char*> cases[] = {
      {"A&CALC.ZIP", "A^&CALC.ZIP"},
      {"B^X.ZIP", "B^^X.ZIP"},
      {"(A).ZIP", "^(A^).ZIP"},
      {"%PATH%.ZIP", "%\"\"PATH%\"\".ZIP"},
      {"%%.ZIP", "%\"\"%\"\".ZIP"},
      {"!X!.ZIP", "!X!.ZIP"},
      {"A|B<C>D\"E", "A^|B^<C^>D^\"E"},
      {"C:\\R&D\\UP~1.ZIP", "C:\\R^&D\\UP~1.ZIP"},
      {"#$'@`{}-_.ZIP", "#$'@`{}-_.ZIP"},
      {"\x9a"
       "BER.ZIP",
       "\x9a"
       "BER.ZIP"},
      {"", ""},
  };
  for (const auto& [word, escaped] : cases) {
    EXPECT_EQ(CmdExeLine({{"PKUNZIP "}, {word, true}, {" FILE_ID.DIZ DESC.SDI  > NUL"}}),
              std::string("PKUNZIP ") + escaped + " FILE_ID.DIZ DESC.SDI  > NUL")
        << word;
  }
}

TEST(CmdExeLine, LeavesTheProgramsOwnTextAlone) {
  // Holds >, &, parentheses, ^ and % on purpose: escaped by mistake, each would change the line.
  const std::string own = "WCFILE /D:BRAQ.TMP /A:4 /P:1,12,15,87 /E /K /C /F > LOG & (X) ^ %Y%";
  EXPECT_EQ(CmdExeLine({{own}}), own);
  EXPECT_EQ(CmdExeLine({{"A >"}, {"&", true}, {"< B"}}), "A >^&< B");
}

}  // namespace
}  // namespace braq
