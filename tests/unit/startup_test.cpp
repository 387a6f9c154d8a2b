/*
 * Checks the helpers that read program arguments and the text that reports a run-time stop. They
 * cover joining the arguments, reading a leading number, rounding it to 16 bits, trimming blanks
 * and finding the extractor command for an archive type. Failures in rounding are raised as stops,
 * which StopOf turns into a RunError to compare.
 */
#include <gtest/gtest.h>

#include "app/program_name.h"
#include "app/startup.h"
#include "host/session/program_arguments.h"
#include "host/session/run_end.h"
#include "stop_of.h"

namespace braq {
namespace {

struct NumberCase {
  const char* text;
  double read;
};

TEST(ReadLeadingNumber, ReadsTheNumberAtTheStart) {
  // Reading stops at the first character that cannot continue the number, and 0 results when none
  // was read. Blanks inside are skipped, so "1 2" is 12. A carriage return is skipped after a
  // digit or sign but ends the reading before them: "1\r2" is 12, "\r4" is 0. Hexadecimal values
  // that fit 16 bits are signed, so &HFFFF is -1, while &H10000 is 65536. A bare & means octal:
  // &17 is 15.
  const NumberCase cases[] = {
      {"4", 4},         {"4.5", 4.5},       {"5.5", 5.5},   {"1E1", 10},        {"1d2", 100},
      {"&H10", 16},     {"&h1f", 31},       {"&HFFFF", -1}, {"&H8000", -32768}, {"&O17", 15},
      {"&17", 15},      {"&", 0},           {"&H", 0},      {"4X", 4},          {"2ARJ", 2},
      {"X", 0},         {"-", 0},           {".", 0},       {"#4", 0},          {"  \t\n7", 7},
      {"- 3", -3},      {"1 2", 12},        {"1\r2", 12},   {"-3", -3},         {"+.5", 0.5},
      {"0.4", 0.4},     {"-0.5", -0.5},     {"1E", 1},      {"2.5E-1", 0.25},   {"1.2.3", 1.2},
      {"40000", 40000}, {"&H10000", 65536}, {"\r4", 0},     {" \n\r4", 0},      {"-\r4", -4},
  };
  for (const NumberCase& c : cases) {
    EXPECT_DOUBLE_EQ(ReadLeadingNumber(c.text), c.read) << '"' << c.text << '"';
  }
}

TEST(RoundToInt16, RoundsHalvesToEvenAndStopsOutOfRange) {
  EXPECT_EQ(RoundToInt16(4.5), 4);
  EXPECT_EQ(RoundToInt16(5.5), 6);
  EXPECT_EQ(RoundToInt16(0.5), 0);
  EXPECT_EQ(RoundToInt16(-0.5), 0);
  // The range applies to the rounded value: 32767.4 rounds down and fits, while 32767.5 goes to
  // the even 32768 and overflows.
  EXPECT_EQ(RoundToInt16(32767.4), 32767);
  EXPECT_EQ(RoundToInt16(-32768.5), -32768);
  for (double value : {32767.5, -32769.0, 1e300, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(StopOf([&] { RoundToInt16(value); }), RunError::Overflow) << value;
  }
}

TEST(TrimSpaces, RemovesOneBlankEachEndPerPass) {
  // Two blanks vanish in one pass, but three leave one, and a single blank stays. A tab does not
  // count as a blank.
  const std::pair<const char*, const char*> cases[] = {
      {" ARJ", "ARJ"},    {"ARJ   ", "ARJ"},  {"  ARJ  ", "ARJ"}, {" ", " "},
      {"A", "A"},         {"  ", ""},         {"   ", " "},       {"", ""},
      {"ARJ X", "ARJ X"}, {"\tARJ", "\tARJ"},
  };
  for (const auto& [in, out] : cases) {
    std::string text = in;
    TrimSpaces(text);
    EXPECT_EQ(text, out) << '"' << in << '"';
  }
}

TEST(ExtractorCommandFor, FollowsTheArchiveTypeTable) {
  EXPECT_EQ(ExtractorCommandFor("ARC"), "ARC E ");
  EXPECT_EQ(ExtractorCommandFor("ARJ"), "ARJ e ");
  EXPECT_EQ(ExtractorCommandFor("ZIP"), "PKUNZIP ");
  EXPECT_EQ(ExtractorCommandFor("HYP"), "HYPER -x ");
  EXPECT_EQ(ExtractorCommandFor("LZH"), "LHA e ");
  EXPECT_EQ(ExtractorCommandFor("PAK"), "PAK E ");
  EXPECT_EQ(ExtractorCommandFor("SDN"), "PAK E ");
  EXPECT_EQ(ExtractorCommandFor("ZOO"), "ZOO -extract ");
  // Types match by exact case, and an unknown one gives an empty command.
  EXPECT_EQ(ExtractorCommandFor("arj"), "");
  EXPECT_EQ(ExtractorCommandFor("ARJ X"), "");
  EXPECT_EQ(ExtractorCommandFor(""), "");
}

TEST(ProgramArguments, JoinsWordsDropsLeadingBlanksAndUpperCases) {
  EXPECT_EQ(JoinProgramArguments({}), "");
  EXPECT_EQ(JoinProgramArguments({"4", "arj"}), "4 ARJ");
  EXPECT_EQ(JoinProgramArguments({"  4", "arj "}), "4 ARJ ");
  // Joining gives " 4", whose leading blank is then dropped.
  EXPECT_EQ(JoinProgramArguments({"", "4"}), "4");
  EXPECT_EQ(JoinProgramArguments({"4\tarj"}), "4\tARJ");
  // Upper-casing leaves bytes above ASCII as they are.
  EXPECT_EQ(JoinProgramArguments({"\xe4x"}), "\xe4X");
}

TEST(RunTimeStopReport, NamesTheErrorModuleAndLocation) {
  EXPECT_EQ(RunTimeStopReport(RunStop{53, 0x1A2B, 0x003C}, kProgramName),
            "File not found in module BRAQ2    at address 1A2B:003C");
  // A number without a text of its own still gives a full report, with the address padded to four
  // hexadecimal digits on both sides.
  EXPECT_EQ(RunTimeStopReport(RunStop{99, 0, 0}, kProgramName),
            "Unprintable error in module BRAQ2    at address 0000:0000");
  EXPECT_EQ(ErrorText(75), "Path/File access error");
}

}  // namespace
}  // namespace braq
