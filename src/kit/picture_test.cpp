/*
 * Pins down how a picture treats input, first one character at a time from a table of cases, then
 * as whole strings. The later tests cover the cursor's search around literals, the fitting of text
 * to the width, and the match that rejects any character Accept would change.
 */
#include "kit/picture.h"

#include <gtest/gtest.h>

namespace stockhand {
namespace {

TEST(Picture, EachMaskCharacterAgainstInput) {
  struct Case {
    const char* mask;
    int pos;
    uint8_t typed;
    // Wider than a byte, so that -1 cannot collide with a stored character.
    int stored;  // -1: refused
  };
  const Case cases[] = {
      {"!", 0, 'a', 'A'},     {"!", 0, 'Z', 'Z'}, {"!", 0, 0x81, 0x9A}, {"!", 0, '5', '5'},
      {"!", 0, '-', '-'},     {"X", 0, 'a', 'a'}, {"X", 0, 0x81, 0x81}, {"X", 0, '#', '#'},
      {"#", 0, '7', '7'},     {"#", 0, '-', '-'}, {"#", 0, '.', '.'},   {"#", 0, ' ', ' '},
      {"#", 0, 'a', -1},      {"#", 0, ',', -1},  {"#", 0, 'E', -1},    {"##/##", 2, '1', -1},
      {"##/##", 3, '1', '1'}, {"X", 1, 'a', -1},  {"X", -1, 'a', -1},
  };
  for (const Case& c : cases) {
    const std::optional<uint8_t> got = Picture(c.mask).Accept(c.pos, c.typed);
    if (c.stored < 0) {
      EXPECT_FALSE(got.has_value()) << c.mask << " @" << c.pos << " '" << c.typed << "'";
    } else {
      // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
      // run when it is empty.
      ASSERT_TRUE(got.has_value()) << c.mask << " @" << c.pos << " '" << c.typed << "'";
      EXPECT_EQ(*got, c.stored) << c.mask << " @" << c.pos;
    }
  }
}

TEST(Picture, LiteralsAreSkippedAndFilledIn) {
  const Picture p("##/##");
  EXPECT_EQ(p.width(), 5);
  EXPECT_EQ(p.NextEditable(2), 3);
  EXPECT_EQ(p.PrevEditable(2), 1);
  EXPECT_EQ(p.NextEditable(5), -1);
  // Text is taken by position, not shifted around literals: the "3" at position 2 gives way to the
  // slash and "4" stays at position 3.
  EXPECT_EQ(p.Fit("12345"), "12/45");
  EXPECT_EQ(p.Fit("1"), "1 /  ");
  EXPECT_TRUE(Picture("/").width() == 1 && !Picture("/").HasEditable());
}

TEST(Picture, MatchesWholeText) {
  EXPECT_TRUE(Picture("!!!").Matches("AB "));
  EXPECT_FALSE(Picture("!!!").Matches("Ab "));  // the lower-case b would be changed
  EXPECT_TRUE(Picture("###").Matches("-12"));
  EXPECT_FALSE(Picture("###").Matches("1x2"));
  EXPECT_EQ(Picture::AnyChars(4).mask(), "XXXX");
  EXPECT_EQ(Picture::AnyChars(0).width(), 0);
}

}  // namespace
}  // namespace stockhand
