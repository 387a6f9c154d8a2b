// The rules of an unattended run that need no host: the time limit's and the jobs' settings, a
// child's lines of standard error, an archive's result in words, the log's lines, names passed
// over.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "harvest/harvest.h"
#include "harvest/run_log.h"
#include "host/console/console.h"
#include "host/files/dos_view_notes.h"
#include "host/programs/child_programs.h"
#include "host/programs/commands_ahead.h"

namespace braq {
namespace {

// Unset and empty text mean the default: 1800 seconds without a console, no limit with one.
// Unusable text is marked invalid and falls back to that same default, so "5s" gives none at a
// console and "ten" gives 1800 without one. A number too large for an int is invalid, not cut.
TEST(ReadTimeLimitSetting, ZeroIsNoneAndTheDefaultHoldsOnlyWithoutATerminal) {
  const struct {
    const char* text;
    bool inputIsConsole;
    bool valid;
    std::optional<int> seconds;
  } cases[] = {
      {nullptr, false, true, 1800},
      {nullptr, true, true, std::nullopt},
      {"", false, true, 1800},
      {"2", true, true, 2},
      {"2", false, true, 2},
      {"0", false, true, std::nullopt},
      {"ten", false, false, 1800},
      {"-5", false, false, 1800},
      {"5s", true, false, std::nullopt},
      {" 5", false, false, 1800},
      {"99999999999", false, false, 1800},
  };
  for (const auto& c : cases) {
    const TimeLimitSetting setting = ReadTimeLimitSetting(c.text, c.inputIsConsole);
    EXPECT_EQ(setting.valid, c.valid) << (c.text ? c.text : "unset");
    EXPECT_EQ(setting.seconds, c.seconds) << (c.text ? c.text : "unset");
  }
}

// A result of 0 tells the caller to use the default. Digits alone are accepted, without sign or
// space. A number too large for an int is still a number and is cut to 16, unlike in the time
// limit setting.
TEST(ReadCommandJobs, AWholeNumberFromOneUpCutToSixteenElseTheDefault) {
  const struct {
    const char* text;
    int jobs;
  } cases[] = {
      {nullptr, 0},
      {"", 0},
      {"1", 1},
      {"4", 4},
      {"16", 16},
      {"17", 16},
      {"99999999999999999999", 16},
      {"0", 0},
      {"-2", 0},
      {"+2", 0},
      {" 2", 0},
      {"2 ", 0},
      {"two", 0},
      {"3x", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ReadCommandJobs(c.text), c.jobs) << (c.text ? c.text : "unset");
}

// Feeds the pieces one by one into the same state, as reads from a pipe would bring them, then
// closes the last line.
std::vector<std::string> LinesOf(const std::vector<std::string>& pieces) {
  ErrorLines lines;
  for (const std::string& piece : pieces) TakeErrorBytes(lines, piece.data(), piece.size());
  return FinishErrorLines(lines);
}

// "two" is cut in its middle and still comes out as one line. A CR before the LF goes with it,
// also when the bytes end right after the CR, and text after the last LF is a line too.
TEST(ErrorLines, WholeLinesWithoutTheirEndsWhereverTheBytesWereCut) {
  EXPECT_EQ(LinesOf({"one\r\ntw", "o\n", "", "three"}),
            (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(LinesOf({"\n\r\n"}), (std::vector<std::string>{"", ""}));
  EXPECT_EQ(LinesOf({"last\r"}), (std::vector<std::string>{"last"}));
  EXPECT_TRUE(LinesOf({}).empty());
}

// The x fill the share exactly, so what is dropped is the line end, "more" and its line end: 1 + 4
// + 1 = 6 bytes. The notice comes as a line of its own after the kept ones.
TEST(ErrorLines, KeepAtMostTheirShareAndSayHowMuchMoreWasDropped) {
  const std::vector<std::string> lines = LinesOf({std::string(kMostErrorBytes, 'x') + "\nmore\n"});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], std::string(kMostErrorBytes, 'x'));
  EXPECT_EQ(lines[1], "6 more bytes of messages dropped");
}

// The hex has two upper case digits. A backslash is printable and stays single, so paths remain
// readable, but the written text cannot always be turned back into the bytes.
TEST(PlainLineText, EveryByteOutsidePrintableAsciiIsWrittenAsHex) {
  EXPECT_EQ(PlainLineText("C:\\FILES\\A.ZIP ok"), "C:\\FILES\\A.ZIP ok");
  EXPECT_EQ(PlainLineText(std::string("a\x1b[2Jb\tc\x7f\xb0\r\n", 12)),
            "a\\x1B[2Jb\\x09c\\x7F\\xB0\\x0D\\x0A");
  EXPECT_EQ(PlainLineText(std::string("\0", 1)), "\\x00");
}

// Sets just the fields that the words and the problem flag are tested on; the rest of the result
// keeps its defaults.
ArchiveResult Result(int entryLines, ExtractionVerdict verdict, const char* failure = "") {
  ArchiveResult result;
  result.entryLines = entryLines;
  result.report.verdict = verdict;
  result.report.failure = failure;
  return result;
}

// Whether damage is a problem depends on the entry: with no lines written it is one, with two
// lines it is only mentioned after "also". An undelivered description stays a problem even beside
// an entry.
TEST(ResultWords, PlainWordsAndOnlyProblemsForStandardError) {
  const struct {
    ArchiveResult result;
    const char* words;
    bool problem;
  } cases[] = {
      {Result(3, ExtractionVerdict::Done), "entry of 3 lines", false},
      {Result(1, ExtractionVerdict::Done), "entry of 1 line", false},
      {Result(0, ExtractionVerdict::Done), "no description", false},
      {Result(0, ExtractionVerdict::Damaged), "damaged archive; no entry", true},
      {Result(0, ExtractionVerdict::Encrypted), "encrypted description; no entry", true},
      {Result(0, ExtractionVerdict::OverLimit),
       "over a limit (a description over 1 MiB, or the archive's time); no entry", true},
      {Result(0, ExtractionVerdict::Failed, "ended with exit code 9"),
       "the extractor ended with exit code 9; no entry", true},
      {Result(2, ExtractionVerdict::Damaged), "entry of 2 lines; also damaged archive", false},
      {Result(2, ExtractionVerdict::Undelivered),
       "entry of 2 lines; also description not delivered for a host reason (a full disk?)", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResultWords(c.result), c.words);
    EXPECT_EQ(IsProblem(c.result), c.problem) << c.words;
  }
}

// The number in a ProgramEnd is read by its kind: an exit code, a signal, or the seconds of the
// time limit. Exit codes 42 and 43 become verdicts without failure words, while another code such
// as 3 is a failure that names the code.
TEST(ReportOfEnd, TheAdaptersCodesAreVerdictsAndAnyOtherEndAFailureInWords) {
  const struct {
    ProgramEnd end;
    ExtractionVerdict verdict;
    const char* failure;
  } cases[] = {
      {{ProgramEndKind::Exited, 0, {}}, ExtractionVerdict::Done, ""},
      {{ProgramEndKind::Exited, 42, {}}, ExtractionVerdict::Damaged, ""},
      {{ProgramEndKind::Exited, 43, {}}, ExtractionVerdict::Undelivered, ""},
      {{ProgramEndKind::Exited, 3, {}}, ExtractionVerdict::Failed, "ended with exit code 3"},
      {{ProgramEndKind::Signalled, 9, {}}, ExtractionVerdict::Failed, "was ended by signal 9"},
      {{ProgramEndKind::NotStarted, 0, {}}, ExtractionVerdict::Failed, "could not be started"},
      {{ProgramEndKind::TimedOut, 5, {}},
       ExtractionVerdict::Failed,
       "was ended after 5 s, the time limit (BRAQ_PROGRAM_TIMEOUT)"},
  };
  for (const auto& c : cases) {
    const ExtractorReport report = ReportOfEnd(c.end);
    EXPECT_EQ(report.verdict, c.verdict) << c.failure;
    EXPECT_EQ(report.failure, c.failure);
  }
  // What the program wrote is passed on even when it ended well.
  ProgramEnd said{ProgramEndKind::Exited, 0, {"PKUNZIP: one", "two"}};
  EXPECT_EQ(ReportOfEnd(said).messages, (std::vector<std::string>{"PKUNZIP: one", "two"}));
}

// A tab inside a field is written as \x09, so the raw tabs are the separators alone and the line
// can be split at them again. The one raw LF is at its end.
TEST(LogLine, TabsBetweenFieldsAndNothingRawInThem) {
  EXPECT_EQ(LogLine("2026-01-05T03:00:01Z", 42, {"area 4", "archive", "C:\\F\\A.ZIP", "a\tb\x1b"}),
            "2026-01-05T03:00:01Z\tbraq[42]\tarea 4\tarchive\tC:\\F\\A.ZIP\ta\\x09b\\x1B\n");
}

TEST(UtcTimeText, IsNowAsIsoDateAndTimeInUtc) {
  // The text between two readings of the clock: the same second as one of them.
  const auto text = [](std::time_t at) {
    // The text has 20 characters and a closing zero, so 32 bytes are enough. gmtime returns shared
    // storage, which is used up here before the next call.
    char written[32];
    std::strftime(written, sizeof written, "%Y-%m-%dT%H:%M:%SZ", std::gmtime(&at));
    return std::string(written);
  };
  const std::time_t before = std::time(nullptr);
  const std::string time = UtcTimeText();
  const std::time_t after = std::time(nullptr);
  // The second may change between the readings, so a match with one of them is enough.
  EXPECT_TRUE(time == text(before) || time == text(after)) << time;
}

// The type is compared without regard to case and as a whole, so ZIPX is not ZIP. A base name over
// eight letters, a space or a second dot makes a name unseen; TOOLS.ZIP fits 8.3 and is not
// reported, nor is .ZIP, which has no base name.
TEST(IsUnseenNameOfType, OnlyNamesOfTheTypeThatAreNo83Names) {
  EXPECT_TRUE(IsUnseenNameOfType("A LONG NAME.ZIP", "ZIP"));
  EXPECT_TRUE(IsUnseenNameOfType("TOOLONGNAME.ZIP", "zip"));
  EXPECT_TRUE(IsUnseenNameOfType("TWO.DOTS.ZIP", "ZIP"));
  EXPECT_FALSE(IsUnseenNameOfType("TOOLS.ZIP", "ZIP"));
  EXPECT_FALSE(IsUnseenNameOfType("A LONG NAME.ARJ", "ZIP"));
  EXPECT_FALSE(IsUnseenNameOfType(".ZIP", "ZIP"));
  EXPECT_FALSE(IsUnseenNameOfType("README.ZIPX", "ZIP"));
}

}  // namespace
}  // namespace braq
