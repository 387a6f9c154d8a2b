// Member names as the archives hold them: compared and matched without regard to the case of
// their letters (A to Z), as DOS compares them.
#pragma once

#include <string>

namespace braq {

char LowerLetter(char c);
char UpperLetter(char c);

bool SameIgnoringCase(const std::string& a, const std::string& b);

}  // namespace braq
