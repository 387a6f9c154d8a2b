// The PC's code page 437 against Unicode: DOS names and texts are its bytes, Windows' names UTF-16.
#pragma once

#include <optional>

namespace braq {

// The character of a byte; bytes below 128 are ASCII, controls included.
char16_t UnicodeOfCp437(unsigned char byte);

// The byte of a character, none for a character the code page lacks.
std::optional<unsigned char> Cp437OfUnicode(char32_t character);

// The glyph the PC shows for byte 127.
inline constexpr char16_t kDeleteGlyph = 0x2302;

// The code page 437 byte of a typed character (ASCII as it is, controls included, and byte 127
// for its glyph), or -1 for a character the code page lacks.
int Cp437ByteOf(char16_t character);

}  // namespace braq
