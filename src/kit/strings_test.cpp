/*
 * Checks the string helpers against literal results. Upper-casing is tested by a table of chosen
 * codes, then by a sweep over all 256 byte values, then on whole texts. Number formatting and
 * padding are tested at their edges: zero, negative values, and widths shorter than the text.
 */
#include "kit/strings.h"

#include <gtest/gtest.h>

namespace stockhand {
namespace {

TEST(UpCaseCp437, LettersAndAccentedLetters) {
  struct Case {
    uint8_t in, out;
  };
  // Includes the neighbours of a..z ('`' and '{') and codes from 0x80 up that must stay as they
  // are.
  const Case cases[] = {
      {'a', 'A'},   {'z', 'Z'},   {'m', 'M'},   {'A', 'A'},   {'0', '0'},   {'-', '-'},
      {'{', '{'},   {'`', '`'},   {0x81, 0x9A}, {0x82, 0x90}, {0x84, 0x8E}, {0x86, 0x8F},
      {0x87, 0x80}, {0x91, 0x92}, {0x94, 0x99}, {0xA4, 0xA5}, {0x83, 'A'},  {0x85, 'A'},
      {0xA0, 'A'},  {0x88, 'E'},  {0x89, 'E'},  {0x8A, 'E'},  {0x8B, 'I'},  {0x8C, 'I'},
      {0x8D, 'I'},  {0xA1, 'I'},  {0x93, 'O'},  {0x95, 'O'},  {0xA2, 'O'},  {0x96, 'U'},
      {0x97, 'U'},  {0xA3, 'U'},  {0x98, 'Y'},  {0x9A, 0x9A}, {0x80, 0x80}, {0xE1, 0xE1},
      {0xB3, 0xB3}, {0xFF, 0xFF}, {0x00, 0x00},
  };
  for (const Case& c : cases) {
    // The cast prints the code as a number; a uint8_t would be streamed as a character.
    EXPECT_EQ(UpCaseCp437(c.in), c.out) << "code " << int(c.in);
  }
}

TEST(UpCaseCp437, OnlyLowerCaseLettersChange) {
  // Every character that changes is a small letter, and its upper case never changes again.
  int changed = 0;
  // An int counter is needed, since a uint8_t would wrap at 255 and never end the loop.
  for (int c = 0; c < 256; ++c) {
    const uint8_t up = UpCaseCp437(static_cast<uint8_t>(c));
    if (up != c) ++changed;
    EXPECT_EQ(UpCaseCp437(up), up) << c;
  }
  // 26 plain letters plus the 25 nonzero entries of the accent table; a new mapping changes this
  // sum.
  EXPECT_EQ(changed, 26 + 25);
}

TEST(UpperCaseCp437, WholeText) {
  EXPECT_EQ(UpperCaseCp437("1-abc x\x81z"), "1-ABC X\x9AZ");
  std::string t = "wholesale";
  UpperCaseInPlace(t);
  EXPECT_EQ(t, "WHOLESALE");
}

TEST(IntToText, DigitsSignAndWidth) {
  EXPECT_EQ(IntToText(0), "0");
  EXPECT_EQ(IntToText(310), "310");
  EXPECT_EQ(IntToText(-45), "-45");
  EXPECT_EQ(IntToText(10000, 7), "  10000");
  EXPECT_EQ(IntToText(-32768, 3), "-32768");  // never cut
  // This value has no positive counterpart in int64_t, so it tests the unsigned magnitude.
  EXPECT_EQ(IntToText(INT64_MIN), "-9223372036854775808");
}

TEST(Padding, PadCentreRepeat) {
  EXPECT_EQ(PadRight("ab", 5), "ab   ");
  EXPECT_EQ(PadRight("abcdef", 3), "abcdef");
  EXPECT_EQ(PadLeft("7", 3, '0'), "007");
  EXPECT_EQ(PadLeft("1234", 3), "1234");
  // An odd remainder goes behind: 5 spare blanks split into 2 and 3.
  EXPECT_EQ(Centre("ab", 7), "  ab   ");
  EXPECT_EQ(Centre("abc", 7, '*'), "**abc**");
  EXPECT_EQ(Centre("toolong", 3), "toolong");
  EXPECT_EQ(RepeatChar('=', 4), "====");
  EXPECT_EQ(RepeatChar('=', 0), "");
  EXPECT_EQ(RepeatChar('=', -3), "");
  EXPECT_EQ(TrimRight("  a b  "), "  a b");
  EXPECT_EQ(TrimLeft("  a b  "), "a b  ");
}

}  // namespace
}  // namespace stockhand
