#include "kit/terminal_render.h"

#include <gtest/gtest.h>

#include <set>

namespace stockhand {
namespace {

TEST(TerminalRender, PaletteFromTheTerminalsColours) {
  EXPECT_TRUE(MakePalette(256, 32767).sixteen);
  EXPECT_TRUE(MakePalette(16, 129).sixteen);
  EXPECT_FALSE(MakePalette(16, 128).sixteen);
  EXPECT_TRUE(MakePalette(16, 128).usable);
  EXPECT_TRUE(MakePalette(8, 64).usable);
  EXPECT_FALSE(MakePalette(8, 64).sixteen);
  EXPECT_FALSE(MakePalette(8, 32).usable);
  EXPECT_FALSE(MakePalette(0, 0).usable);
}

TEST(TerminalRender, SixteenColoursGiveEveryAttributeItsOwnPair) {
  const ColourPalette p = MakePalette(256, 32767);
  const std::vector<PairSpec> pairs = PairTable(p);
  ASSERT_EQ(pairs.size(), 128u);
  std::set<int> numbers;
  for (int attr = 0; attr < 128; ++attr) {
    const CellLook look = LookOf(Cell{'x', static_cast<uint8_t>(attr)}, p, true);
    EXPECT_FALSE(look.bold) << attr;
    numbers.insert(look.pair);
    const PairSpec& want = pairs[look.pair - 1];
    EXPECT_EQ(want.pair, look.pair);
    EXPECT_EQ(want.fg, CursesColour(attr & 7) + (attr & 8)) << attr;
    EXPECT_EQ(want.bg, CursesColour((attr >> 4) & 7)) << attr;
  }
  EXPECT_EQ(numbers.size(), 128u);
}

TEST(TerminalRender, PcColoursInCursesNumbering) {
  // PC: black, blue, green, cyan, red, magenta, brown, grey.  Curses: black, red, green,
  // yellow, blue, magenta, cyan, white.
  const int want[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int c = 0; c < 8; ++c) EXPECT_EQ(CursesColour(c), want[c]) << c;
}

TEST(TerminalRender, EightColoursUseBoldForBrightAndPairZeroForGreyOnBlack) {
  const ColourPalette p = MakePalette(8, 64);
  const std::vector<PairSpec> pairs = PairTable(p);
  EXPECT_EQ(pairs.size(), 63u);
  struct Case {
    uint8_t attr;
    int pair;
    bool bold;
  };
  const Case cases[] = {{0x07, 0, false}, {0x0F, 0, true},  {0x00, 1, false},
                        {0x1E, 14, true}, {0x4E, 38, true}, {0x70, 56, false}};
  for (const Case& c : cases) {
    const CellLook look = LookOf(Cell{'x', c.attr}, p, true);
    EXPECT_EQ(look.pair, c.pair) << int(c.attr);
    EXPECT_EQ(look.bold, c.bold) << int(c.attr);
  }
  // Every pair number is set up once and maps to the colours it stands for.
  std::set<int> seen;
  for (const PairSpec& s : pairs) {
    EXPECT_TRUE(seen.insert(s.pair).second);
    EXPECT_GE(s.pair, 1);
    EXPECT_LE(s.pair, 63);
  }
}

TEST(TerminalRender, BlinkAndGlyphs) {
  const ColourPalette p = MakePalette(256, 32767);
  const CellLook look = LookOf(Cell{0xC9, 0x8C}, p, true);
  EXPECT_TRUE(look.blink);
  EXPECT_EQ(look.glyph, U'╔');
  EXPECT_EQ(look.pair, 1 + 12);
  EXPECT_EQ(LookOf(Cell{0, 0x07}, p, true).glyph, U' ');
}

TEST(TerminalRender, MonochromeLook) {
  const ColourPalette none = MakePalette(0, 0);
  struct Case {
    uint8_t attr;
    bool bold, reverse, blink, hidden;
  };
  const Case cases[] = {
      {0x07, false, false, false, false}, {0x0F, true, false, false, false},
      {0x70, false, true, false, false},  {0x1F, true, true, false, false},
      {0x87, false, false, true, false},  {0x00, false, false, false, true},
      {0x77, false, true, false, true},
  };
  for (const Case& c : cases) {
    for (bool colour : {false, true}) {  // no usable palette: monochrome either way
      const CellLook look = LookOf(Cell{'A', c.attr}, none, colour);
      EXPECT_EQ(look.bold, c.bold) << int(c.attr);
      EXPECT_EQ(look.reverse, c.reverse) << int(c.attr);
      EXPECT_EQ(look.blink, c.blink) << int(c.attr);
      EXPECT_EQ(look.glyph == U' ', c.hidden) << int(c.attr);
      EXPECT_EQ(look.pair, 0);
    }
  }
}

}  // namespace
}  // namespace stockhand

#include "kit/cp437.h"

namespace stockhand {
namespace {

// Where the locale cannot show a character: frames from the terminal's line-drawing set, or
// plain ASCII, never a byte the terminal would misread.
TEST(TerminalRender, NarrowGlyphsForTerminalsWithoutUnicode) {
  struct Case {
    uint8_t code;
    NarrowGlyph want;
  };
  const Case cases[] = {
      {0xC9, {'l', '+'}}, {0xCD, {'q', '='}}, {0xBB, {'k', '+'}}, {0xBA, {'x', '|'}},
      {0xC8, {'m', '+'}}, {0xBC, {'j', '+'}}, {0xDA, {'l', '+'}}, {0xC4, {'q', '-'}},
      {0xBF, {'k', '+'}}, {0xB3, {'x', '|'}}, {0xC0, {'m', '+'}}, {0xD9, {'j', '+'}},
      {0xC5, {'n', '+'}}, {0xCC, {'t', '+'}}, {0xB9, {'u', '+'}}, {0xB0, {'a', '#'}},
      {0xB2, {'a', '#'}}, {0xDB, {'0', '#'}}, {0xF8, {'f', 'o'}}, {0x82, {0, 'e'}},
      {0x9A, {0, 'U'}},   {0xA5, {0, 'N'}},   {'A', {0, 'A'}},    {' ', {0, ' '}},
      {0x00, {0, ' '}},   {0xFF, {0, ' '}},   {0x01, {0, '?'}},
  };
  for (const Case& c : cases) EXPECT_EQ(NarrowGlyphOf(c.code), c.want) << int(c.code);
  for (int code = 0; code < 256; ++code) {
    const NarrowGlyph g = NarrowGlyphOf(static_cast<uint8_t>(code));
    EXPECT_TRUE(g.ascii >= 0x20 && g.ascii < 0x7F) << code;
    const char32_t u = Cp437ToUnicode(static_cast<uint8_t>(code));
    if (u >= 0x2500 && u <= 0x257F) {  // every line-drawing character is drawn as a line
      EXPECT_NE(std::string_view("lkmjqxtuwvn").find(g.acs), std::string_view::npos) << code;
      EXPECT_NE(std::string_view("+-=|").find(g.ascii), std::string_view::npos) << code;
    }
  }
}

}  // namespace
}  // namespace stockhand
