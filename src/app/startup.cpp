/*
 * Turns the command line into the values the run works with, or ends the run. StartUp splits the
 * argument text at its first blank: the left part is read as a number and rounded to 16 bits, the
 * right part is trimmed and looked up as an archive type. The number readers report no error; text
 * without a number becomes 0, which StartUp then refuses. What StartUp returns therefore has a
 * nonzero area number and a nonempty extractor command. InformationAsked stands apart: it only
 * builds text and writes nothing to the console, so it can be answered before a session exists.
 */
#include "app/startup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "app/program_name.h"
#include "harvest/extractors.h"
#include "host/console/console.h"
#include "host/files/dos_names.h"
#include "host/session/program_arguments.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr std::string_view kBannerAfterName =
    " v1.0  -  file description harvester for bulletin-board file areas";

// EndRun leaves by exception, so the callers go on after this call as if the argument were good.
[[noreturn]] void ArgumentError(const std::string& message) {
  ConsoleWriteLine(message);
  ShowUsage();
  EndRun(RunOutcome::UsageError);
}

bool IsSkippedSpace(char c, bool carriageReturnToo) {
  return c == ' ' || c == '\t' || c == '\n' || (carriageReturnToo && c == '\r');
}

// 99 lies above every radix used, so one comparison ends the number both at a character that is no
// digit and at a digit too large, such as 8 in octal.
int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// &H and &O numbers: digits of the radix; a value that fits 16 bits is signed.
double ReadRadixNumber(const std::string& text, std::size_t at, int radix) {
  // Summed as a double, so a long row of digits grows past 16 bits without integer overflow and is
  // left for the rounding to refuse.
  double value = 0;
  bool any = false;
  while (at < text.size() && DigitValue(text[at]) < radix) {
    value = value * radix + DigitValue(text[at]);
    any = true;
    ++at;
  }
  if (!any) return 0;
  // Two's complement of 16 bits: &HFFFF gives 65535 - 65536 = -1 and &H8000 gives -32768, while
  // &H7FFF stays 32767 and &H10000 stays 65536.
  if (value <= 65535.0 && value >= 32768.0) value -= 65536.0;
  return value;
}

// Collects a cleaned copy of the number and stops at the first character that cannot continue it,
// so "1 2" reads as 12 and "12AB" as 12.
double ReadDecimalNumber(const std::string& text, std::size_t at) {
  // A carriage return is skipped only between the number's characters, never before the first.
  if (at < text.size() && text[at] == '\r') return 0;
  // Spaces between the number's characters are skipped; strtod reads the rest.
  auto peek = [&]() -> char {
    while (at < text.size() && IsSkippedSpace(text[at], true)) ++at;
    // The byte 0 stands for the end of the text; it is no digit, sign, point or exponent letter,
    // so the loops below need no bounds test of their own.
    return at < text.size() ? text[at] : '\0';
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  std::string literal;
  char c = peek();
  if (c == '+' || c == '-') {
    literal += c;
    ++at;
  }
  bool digits = false;
  bool point = false;
  // A second point ends the number: "1.2.3" reads as 1.2.
  for (c = peek(); isDigit(c) || (c == '.' && !point); c = peek()) {
    digits = digits || isDigit(c);
    point = point || c == '.';
    literal += c;
    ++at;
  }
  if (!digits) return 0;
  // D marks an exponent as E does, but strtod does not know it, so both are written as "e": "1D2"
  // becomes "1e2", which is 100.
  if (c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    ++at;
    std::string exponent = "e";
    c = peek();
    if (c == '+' || c == '-') {
      exponent += c;
      ++at;
    }
    bool exponentDigits = false;
    for (c = peek(); isDigit(c); c = peek()) {
      exponent += c;
      exponentDigits = true;
      ++at;
    }
    // An exponent without digits is dropped whole, so "5E+" reads as 5.
    if (exponentDigits) literal += exponent;
  }
  // A number too large for a double, such as "1E999", comes back as infinity; the caller's
  // rounding has to refuse it.
  return std::strtod(literal.c_str(), nullptr);
}

}  // namespace

double ReadLeadingNumber(const std::string& text) {
  std::size_t at = 0;
  while (at < text.size() && IsSkippedSpace(text[at], false)) ++at;
  if (at < text.size() && text[at] == '&') {
    const char kind = at + 1 < text.size() ? text[at + 1] : '\0';
    if (kind == 'H' || kind == 'h') return ReadRadixNumber(text, at + 2, 16);
    if (kind == 'O' || kind == 'o') return ReadRadixNumber(text, at + 2, 8);
    // A bare & means octal too, and its digits start one place earlier: "&17" gives 15.
    return ReadRadixNumber(text, at + 1, 8);
  }
  return ReadDecimalNumber(text, at);
}

void TrimSpaces(std::string& text) {
  bool removed = true;
  // Takes at most one blank from each end per pass and stops at one character, so a text of blanks
  // alone may keep one.
  while (text.size() > 1 && removed) {
    removed = false;
    if (text.front() == ' ') {
      text.erase(0, 1);
      removed = true;
    }
    if (!text.empty() && text.back() == ' ') {
      text.pop_back();
      removed = true;
    }
  }
}

// Each word is followed by a blank, so more can be appended directly: command "ARJ" with switch
// "e" gives "ARJ e ", and without a switch just one blank follows.
std::string ExtractorCommandFor(const std::string& archiveType) {
  const Extractor* extractor = ExtractorForType(archiveType);
  if (extractor == nullptr) return {};
  std::string command(extractor->command);
  command += ' ';
  if (!extractor->switchWord.empty()) {
    command += extractor->switchWord;
    command += ' ';
  }
  return command;
}

namespace {

// The usage screen: each line with the colour set before it (none: the colour stays).
struct UsageLine {
  std::optional<PcColour> colour;
  const char* text;
};
// "envoked" and "augument" are the program's own spelling of these texts.
constexpr UsageLine kUsageScreen[] = {
    {PcColour::White, ""},
    {std::nullopt, "   BRAQ2 is envoked as -"},
    {std::nullopt, ""},
    {PcColour::Yellow, "              BRAQ file-area# archive-type"},
    {PcColour::White, "                           or"},
    {PcColour::Yellow, "                       BRAQ 4 ARJ"},
    {std::nullopt, ""},
    {std::nullopt, ""},
    {PcColour::White, "  Supported archive-types include -"},
    {std::nullopt, ""},
    {PcColour::Yellow, "          ARC, ARJ, HYP, LZH, PAK, SDN, ZIP, ZOO"},
    {std::nullopt, ""},
};

constexpr const char* kHelpAfterUsage =
    "Run it in the board's main directory, the one that holds FILEAREA.DAT.\n"
    "Exit status: 0 done, 1 usage error, 2 catalogue error, 3 aborted, 4 import failed,\n"
    "5 a description not delivered, 255 run-time stop.\n"
    "Settings: BRAQ_DRIVE_A ... BRAQ_DRIVE_Z, BRAQ_DOS_PATH, BRAQ_DOSBOX, BRAQ_LOG,\n"
    "BRAQ_PROGRAM_TIMEOUT, BRAQ_JOBS, BRAQ_ADAPTERS, COMSPEC, NO_COLOR. See braq(1).\n";

bool SameWordIgnoringCase(const char* word, std::string_view wanted) {
  return UpperCase(word) == UpperCase(std::string(wanted));
}

}  // namespace

void ShowUsage() {
  for (const UsageLine& line : kUsageScreen) {
    if (line.colour) SetTextColour(*line.colour);
    ConsoleWriteLine(line.text);
  }
}

std::optional<std::string> InformationAsked(int argc, char** argv) {
  if (argc < 2) return std::nullopt;
  // Asked for before the command line is read in capitals, so in any case.
  if (SameWordIgnoringCase(argv[1], "--version"))
    return "braq " + std::string(kProgramVersion) + "\n";
  if (!SameWordIgnoringCase(argv[1], "--help") && std::string_view(argv[1]) != "/?")
    return std::nullopt;
  std::string help = std::string(kProgramName) + std::string(kBannerAfterName) + "\n";
  // The same table as ShowUsage, without its colours, so both show the same lines.
  for (const UsageLine& line : kUsageScreen) help += std::string(line.text) + "\n";
  return help + kHelpAfterUsage;
}

RunValues StartUp() {
  ClearScreen();
  SetTextColour(PcColour::LightCyan, PcColour::Black);
  ConsoleWriteLine("");
  ConsoleWriteLine(std::string(kProgramName) + std::string(kBannerAfterName));
  ConsoleWriteLine("");
  SetTextColour(PcColour::LightGrey);

  const std::string tail = ProgramArgumentsText();
  const auto blank = tail.find(' ');
  if (blank == std::string::npos) ArgumentError("Missing augument.");  // the program's own spelling

  RunValues values;
  // The fraction is rounded away, so "0.3" becomes 0 and is refused below like text without a
  // number. A value outside 16 bits never gets there: RoundToInt16 throws the Overflow stop.
  values.areaNumber = RoundToInt16(ReadLeadingNumber(tail.substr(0, blank)));
  if (values.areaNumber == 0) ArgumentError("Invalid file area specified.");

  values.archiveType = tail.substr(blank + 1);
  // Only the first blank was taken as the separator; with "4  ARJ" the type still begins with a
  // blank, which would spoil the lookup.
  TrimSpaces(values.archiveType);
  values.extractorCommand = ExtractorCommandFor(values.archiveType);
  if (values.extractorCommand.empty()) {
    ArgumentError("Missing or bad archive-type augument.");  // the program's own spelling
  }
  return values;
}

}  // namespace braq
