/*
 * Checks both directions of the code page 437 table against each other and against a few known
 * characters.
 */
#include "host/files/cp437.h"

#include <gtest/gtest.h>

namespace braq {
namespace {

TEST(Cp437, EveryByteHasOneCharacterAndBack) {
  for (int byte = 0; byte < 256; ++byte) {
    const char16_t character = UnicodeOfCp437(static_cast<unsigned char>(byte));
    EXPECT_EQ(Cp437OfUnicode(character), byte) << byte;
  }
  // The round trip would also pass with two characters swapped in both directions, so fixed pairs
  // pin the table.
  struct Known {
    unsigned char byte;
    char16_t character;
  };
  for (const Known k : {Known{'A', u'A'}, Known{0x81, u'\u00FC'}, Known{0x9E, u'\u20A7'},
                        Known{0xB0, u'\u2591'}, Known{0xE1, u'\u00DF'}, Known{0xFF, u'\u00A0'}}) {
    EXPECT_EQ(UnicodeOfCp437(k.byte), k.character) << int{k.byte};
  }
  EXPECT_EQ(Cp437OfUnicode(U'\u0101'), std::nullopt);  // a with macron: not in the code page
  EXPECT_EQ(Cp437OfUnicode(U'\u00E9'), 0x82);
}

}  // namespace
}  // namespace braq
