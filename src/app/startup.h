// The front of the run: start-up screen, the two arguments, the extractor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace braq {

struct RunValues {
  std::int16_t areaNumber = 0;
  std::string archiveType;
  std::string extractorCommand;
};

// Shows the start-up screen and reads the command line; ends the run itself on
// an argument error.
RunValues StartUp();

void ShowUsage();

// The text `braq --help` (also /?) or `braq --version` prints, the first word in any case; none
// for a command line that asks for neither.
std::optional<std::string> InformationAsked(int argc, char** argv);
void TrimSpaces(std::string& text);
double ReadLeadingNumber(const std::string& text);

// The command prefix for an archive type ("ARJ e "), empty when the type is not known.
std::string ExtractorCommandFor(const std::string& archiveType);

}  // namespace braq
