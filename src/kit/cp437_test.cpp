/*
 * Checks the code page in both directions and the UTF-8 encoder and decoder against each other.
 * One test walks all 256 codes, others pin chosen glyphs to literal characters, so a swapped pair
 * of table entries among them shows up even though the round trip would still pass.
 */
#include "kit/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace stockhand {
namespace {

TEST(Cp437, EveryCodeHasItsOwnCharacterAndComesBack) {
  std::set<char32_t> seen;
  for (int c = 0; c < 256; ++c) {
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(c));
    EXPECT_TRUE(seen.insert(u).second) << "code " << c << " shares U+" << std::hex << uint32_t(u);
    uint8_t back = 0;
    // ASSERT, because `back` means nothing once the search has failed.
    ASSERT_TRUE(UnicodeToCp437(u, &back)) << c;
    EXPECT_EQ(back, c);
  }
}

TEST(Cp437, LineDrawingShadesAndLetters) {
  struct Case {
    uint8_t code;
    char32_t u;
  };
  const Case cases[] = {
      {218, U'┌'},  {191, U'┐'},    {192, U'└'},  {217, U'┘'},  {179, U'│'},  {196, U'─'},
      {201, U'╔'},  {187, U'╗'},    {200, U'╚'},  {188, U'╝'},  {186, U'║'},  {205, U'═'},
      {176, U'░'},  {177, U'▒'},    {178, U'▓'},  {219, U'█'},  {0x80, U'Ç'}, {0x81, U'ü'},
      {0x82, U'é'}, {0x9A, U'Ü'},   {0xA4, U'ñ'}, {0xA5, U'Ñ'}, {0xE1, U'ß'}, {0xF8, U'°'},
      {0x9C, U'£'}, {0xFF, 0x00A0}, {0x7F, U'⌂'}, {0x01, U'☺'}, {'A', U'A'},  {' ', U' '},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(uint32_t(Cp437ToUnicode(c.code)), uint32_t(c.u)) << int(c.code);
  }
}

TEST(Cp437, CharactersOutsideThePage) {
  uint8_t code = 0;
  EXPECT_FALSE(UnicodeToCp437(U'€', &code));
  EXPECT_FALSE(UnicodeToCp437(U'Ā', &code));
  EXPECT_FALSE(UnicodeToCp437(0x1F600, &code));
  ASSERT_TRUE(UnicodeToCp437(0x03B2, &code));  // Greek beta takes the beta glyph
  EXPECT_EQ(code, 0xE1);
}

TEST(Utf8, EncodeAndDecode) {
  // Includes both sides of the length limits: 0x7F takes 1 byte, 0x80 and 0x7FF take 2, 0x800 and
  // 0xFFFF take 3.
  const char32_t samples[] = {U'A', U'é', U'═', 0x1F600, 0x7F, 0x80, 0x7FF, 0x800, 0xFFFF};
  for (char32_t u : samples) {
    std::string bytes;
    AppendUtf8(bytes, u);
    char32_t back = 0;
    EXPECT_EQ(DecodeUtf8(bytes, &back), static_cast<int>(bytes.size()));
    EXPECT_EQ(uint32_t(back), uint32_t(u));
    if (bytes.size() > 1) {
      EXPECT_EQ(DecodeUtf8(bytes.substr(0, 1), &back), 0) << "incomplete";
    }
  }
}

TEST(Utf8, MalformedBytesUseOneByte) {
  // In order: a continuation byte with no lead, an overlong zero, the surrogate U+D800, a byte
  // that is no lead, and a lead followed by a letter.
  const char* bad[] = {"\x80", "\xC0\x80", "\xED\xA0\x80", "\xFF", "\xC3\x41"};
  for (const char* b : bad) {
    char32_t u = 0;
    EXPECT_EQ(DecodeUtf8(b, &u), 1) << b;
    EXPECT_EQ(uint32_t(u), 0xFFFDu);
  }
}

TEST(Cp437ToUtf8, WholeText) {
  EXPECT_EQ(Cp437ToUtf8("\xC9\xCD\xBB caf\x82"), "╔═╗ café");
  // Built with a count, since a plain literal would end at the zero byte and give an empty view.
  EXPECT_EQ(Cp437ToUtf8(std::string(1, '\0')), " ");
}

}  // namespace
}  // namespace stockhand
