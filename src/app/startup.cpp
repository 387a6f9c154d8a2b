#include "app/startup.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/program_name.h"
#include "harvest/extractors.h"
#include "host/console/console.h"
#include "host/session/program_arguments.h"
#include "host/session/run_end.h"

namespace braq {

namespace {

constexpr std::string_view kBannerAfterName =
    " v1.0  -  file description harvester for bulletin-board file areas";

[[noreturn]] void ArgumentError(const std::string& message) {
  ConsoleWriteLine(message);
  ShowUsage();
  EndRun();
}

bool IsSkippedSpace(char c, bool carriageReturnToo) {
  return c == ' ' || c == '\t' || c == '\n' || (carriageReturnToo && c == '\r');
}

int DigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 99;
}

// &H and &O numbers: digits of the radix; a value that fits 16 bits is signed.
double ReadRadixNumber(const std::string& text, std::size_t at, int radix) {
  double value = 0;
  bool any = false;
  while (at < text.size() && DigitValue(text[at]) < radix) {
    value = value * radix + DigitValue(text[at]);
    any = true;
    ++at;
  }
  if (!any) return 0;
  if (value <= 65535.0 && value >= 32768.0) value -= 65536.0;
  return value;
}

double ReadDecimalNumber(const std::string& text, std::size_t at) {
  // A carriage return is skipped only between the number's characters, never before the first.
  if (at < text.size() && text[at] == '\r') return 0;
  // Spaces between the number's characters are skipped; strtod reads the rest.
  auto peek = [&]() -> char {
    while (at < text.size() && IsSkippedSpace(text[at], true)) ++at;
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
  for (c = peek(); isDigit(c) || (c == '.' && !point); c = peek()) {
    digits = digits || isDigit(c);
    point = point || c == '.';
    literal += c;
    ++at;
  }
  if (!digits) return 0;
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
    if (exponentDigits) literal += exponent;
  }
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
    return ReadRadixNumber(text, at + 1, 8);
  }
  return ReadDecimalNumber(text, at);
}

void TrimSpaces(std::string& text) {
  bool removed = true;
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

void ShowUsage() {
  SetTextColour(PcColour::White);
  ConsoleWriteLine("");
  // "envoked" and "augument" below are the program's own texts, kept as the board's users know
  // them.
  ConsoleWriteLine("   " + std::string(kProgramName) + " is envoked as -");
  ConsoleWriteLine("");
  SetTextColour(PcColour::Yellow);
  ConsoleWriteLine("              BRAQ file-area# archive-type");
  SetTextColour(PcColour::White);
  ConsoleWriteLine("                           or");
  SetTextColour(PcColour::Yellow);
  ConsoleWriteLine("                       BRAQ 4 ARJ");
  ConsoleWriteLine("");
  ConsoleWriteLine("");
  SetTextColour(PcColour::White);
  ConsoleWriteLine("  Supported archive-types include -");
  ConsoleWriteLine("");
  SetTextColour(PcColour::Yellow);
  ConsoleWriteLine("          ARC, ARJ, HYP, LZH, PAK, SDN, ZIP, ZOO");
  ConsoleWriteLine("");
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
  if (blank == std::string::npos) ArgumentError("Missing augument.");  // sic, kept byte for byte

  RunValues values;
  values.areaNumber = RoundToInt16(ReadLeadingNumber(tail.substr(0, blank)));
  if (values.areaNumber == 0) ArgumentError("Invalid file area specified.");

  values.archiveType = tail.substr(blank + 1);
  TrimSpaces(values.archiveType);
  values.extractorCommand = ExtractorCommandFor(values.archiveType);
  if (values.extractorCommand.empty()) {
    ArgumentError("Missing or bad archive-type augument.");  // sic, kept byte for byte
  }
  return values;
}

}  // namespace braq
