#include "kit/damage.h"

#include <gtest/gtest.h>

namespace stockhand {
namespace {

ScreenImage Blank() {
  ScreenImage image;
  image.fill(Cell{});
  return image;
}

TEST(ComputeDamage, UnchangedScreenSendsNothing) {
  const ScreenImage a = Blank();
  EXPECT_TRUE(ComputeDamage(a, a).empty());
  EXPECT_TRUE(ComputeDamage(a, a, 8).empty());
}

TEST(ComputeDamage, RunsOfChangedCells) {
  const ScreenImage shown = Blank();
  ScreenImage wanted = Blank();
  wanted[CellIndex(1, 1)].ch = 'a';
  wanted[CellIndex(1, 2)].ch = 'b';
  wanted[CellIndex(1, 5)].attr = 0x1F;  // an attribute alone is a change
  wanted[CellIndex(25, 80)].ch = 'z';
  wanted[CellIndex(3, 80)].ch = 'r';
  wanted[CellIndex(4, 1)].ch = 'l';  // not joined with the end of row 3
  const std::vector<DamageSpan> want = {{1, 1, 2}, {1, 5, 1}, {3, 80, 1}, {4, 1, 1}, {25, 80, 1}};
  EXPECT_EQ(ComputeDamage(shown, wanted), want);
}

TEST(ComputeDamage, SmallGapsJoinWhenAsked) {
  const ScreenImage shown = Blank();
  ScreenImage wanted = Blank();
  for (int col : {10, 13, 20}) wanted[CellIndex(7, col)].ch = '*';
  // Gap of 2 unchanged cells between 10 and 13, 6 between 13 and 20.
  EXPECT_EQ(ComputeDamage(shown, wanted, 3), (std::vector<DamageSpan>{{7, 10, 4}, {7, 20, 1}}));
  EXPECT_EQ(ComputeDamage(shown, wanted, 2),
            (std::vector<DamageSpan>{{7, 10, 1}, {7, 13, 1}, {7, 20, 1}}));
  EXPECT_EQ(ComputeDamage(shown, wanted, 7), (std::vector<DamageSpan>{{7, 10, 11}}));
}

TEST(ComputeDamage, ApplyingTheSpansGivesTheWantedScreen) {
  // Whatever the gap, copying the spanned cells turns the shown screen into the wanted one.
  ScreenImage shown = Blank(), wanted = Blank();
  for (int i = 0; i < 2000; i += 37) wanted[i] = Cell{static_cast<uint8_t>('A' + i % 26), 0x1E};
  for (int i = 5; i < 2000; i += 53) shown[i] = Cell{'#', 0x70};
  for (int gap : {0, 1, 4, 80}) {
    ScreenImage copy = shown;
    for (const DamageSpan& s : ComputeDamage(shown, wanted, gap)) {
      for (int c = s.col; c < s.col + s.length; ++c) {
        copy[CellIndex(s.row, c)] = wanted[CellIndex(s.row, c)];
      }
    }
    EXPECT_EQ(copy, wanted) << "gap " << gap;
  }
}

}  // namespace
}  // namespace stockhand
