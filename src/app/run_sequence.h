// The body of the run: the area's paths listed and harvested, then the import.
#pragma once

#include <cstdint>
#include <string>

namespace braq {

struct RunValues;

void RunSequence(const RunValues& values);

// The number text of the console: a blank (or minus) and the digits.
std::string NumberText(int value);

// The board program's import line for an area.
std::string ImportCommandLine(std::int16_t areaNumber);

// The whole run: StartUp, then RunSequence.
void RunDriver();

}  // namespace braq
