// The PC's code page 437 against Unicode: DOS names and texts are its bytes, Windows' names UTF-16.
#pragma once

#include <optional>

namespace braq {

// The character of a byte; bytes below 128 are ASCII, controls included.
char16_t UnicodeOfCp437(unsigned char byte);

// The byte of a character, none for a character the code page lacks.
std::optional<unsigned char> Cp437OfUnicode(char32_t character);

}  // namespace braq
