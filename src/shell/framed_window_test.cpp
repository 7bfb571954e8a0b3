/*
 * Checks framed windows cell by cell: what opening draws, what it leaves alone outside the
 * rectangle, and what closing puts back. The tests paint the whole screen first, so that cleared
 * cells, frame cells and untouched cells can be told apart.
 */
#include "shell/framed_window.h"

#include <gtest/gtest.h>

#include "shell/shell_fixture.h"

namespace stockhand {
namespace {

class FramedWindowTest : public ShellFixture, public ::testing::Test {
 protected:
  // Letter and attribute both follow from the position, so a restore shifted by a row or column
  // would show. Row 1, column 1 gives 'a' + 2 = 'c', and the largest attribute, 25 * 7 + 80 = 255,
  // just fits a byte.
  void PaintScreen() {
    for (int row = 1; row <= 25; ++row)
      for (int col = 1; col <= 80; ++col)
        h_.console().buffer().Set(row, col,
                                  Cell{static_cast<uint8_t>('a' + (row + col) % 26),
                                       static_cast<uint8_t>(row * 7 + col)});
  }
};

TEST_F(FramedWindowTest, BrowseWindowFramesRows2To24AndLeavesTheInside) {
  PaintScreen();
  OpenFramedWindow(shell_, 1, 2, 80, 24, 15, 0, 1, " Parts ");
  const Cell corner_tl{218, 0x0F}, corner_tr{191, 0x0F}, corner_bl{192, 0x0F}, corner_br{217, 0x0F},
      horizontal{196, 0x0F}, vertical{179, 0x0F};
  EXPECT_EQ(h_.At(2, 1), corner_tl);
  EXPECT_EQ(h_.At(2, 80), corner_tr);
  EXPECT_EQ(h_.At(24, 1), corner_bl);
  EXPECT_EQ(h_.At(24, 80), corner_br);
  EXPECT_EQ(h_.At(2, 2), horizontal);
  EXPECT_EQ(h_.At(24, 79), horizontal);
  for (int row = 3; row <= 23; ++row) {
    EXPECT_EQ(h_.At(row, 1), vertical) << row;
    EXPECT_EQ(h_.At(row, 80), vertical) << row;
  }
  // Title at column (1 + 80 - 7) div 2 = 37 on the top row.
  EXPECT_EQ(h_.Text(2, 37, 7), " Parts ");
  EXPECT_EQ(h_.At(2, 36), horizontal);
  EXPECT_EQ(h_.At(12, 40), (Cell{' ', 0x0F})) << "inside cleared in the window's colours";
  // The inside is one cell in from each edge: 1, 2, 80, 24 becomes 2, 3, 79, 23.
  EXPECT_EQ(h_.console().window(), (Rect{2, 3, 79, 23}));
  EXPECT_EQ(h_.Text(1, 1, 3), "cde") << "row 1 untouched";
  EXPECT_EQ(h_.Text(25, 1, 3), "abc") << "row 25 untouched";
}

TEST_F(FramedWindowTest, CloseBringsBackScreenColoursWindowAndCursorInOrder) {
  PaintScreen();
  ScreenImage first = h_.console().SaveScreen();
  // Window, cursor and colour are moved off plain values, so that closing has something distinct
  // to bring back for each.
  h_.console().SetWindow(5, 5, 60, 20);
  h_.console().GotoXY(7, 3);
  h_.console().SetTextAttr(0x2A);

  // Foreground 14 on background 1 gives attribute 0x1E, the background in the high four bits.
  OpenFramedWindow(shell_, 10, 4, 50, 12, 14, 1, 2, "");
  EXPECT_EQ(h_.At(4, 10), (Cell{201, 0x1E}));
  EXPECT_EQ(h_.At(12, 50), (Cell{188, 0x1E}));
  EXPECT_EQ(h_.At(8, 10), (Cell{186, 0x1E}));
  h_.console().Write("inside");
  ScreenImage second = h_.console().SaveScreen();

  OpenFramedWindow(shell_, 20, 6, 40, 10, 15, 4, 3, "");
  EXPECT_EQ(h_.At(6, 20), (Cell{176, 0x4F}));
  CloseFramedWindow(shell_);
  EXPECT_EQ(h_.console().SaveScreen(), second);
  // Closing the inner window must return to the inside of the outer one, not to the full screen.
  EXPECT_EQ(h_.console().window(), (Rect{11, 5, 49, 11}));

  CloseFramedWindow(shell_);
  EXPECT_EQ(h_.console().SaveScreen(), first);
  EXPECT_EQ(h_.console().window(), (Rect{5, 5, 60, 20}));
  EXPECT_EQ(h_.console().WhereX(), 7);
  EXPECT_EQ(h_.console().WhereY(), 3);
  EXPECT_EQ(h_.console().text_attr(), 0x2A);

  CloseFramedWindow(shell_);  // empty stack: nothing happens
  EXPECT_EQ(h_.console().SaveScreen(), first);
  EXPECT_EQ(h_.console().window(), (Rect{5, 5, 60, 20}));
}

TEST_F(FramedWindowTest, StylesAndTheWindowLeftInside) {
  struct Case {
    FrameStyle style;
    uint8_t corner, edge;
    Rect window;
  };
  // Every style above 0 shrinks the window by one cell on each side, even the unknown 7 with its
  // blank frame. With 0 and -1 the window stays the whole rectangle.
  const Case cases[] = {
      {1, 218, 196, {31, 11, 49, 14}}, {2, 201, 205, {31, 11, 49, 14}},
      {3, 176, 176, {31, 11, 49, 14}}, {4, 177, 177, {31, 11, 49, 14}},
      {5, 178, 178, {31, 11, 49, 14}}, {7, ' ', ' ', {31, 11, 49, 14}},
      {0, ' ', ' ', {30, 10, 50, 15}}, {-1, ' ', ' ', {30, 10, 50, 15}},
  };
  for (const Case& c : cases) {
    PaintScreen();
    OpenFramedWindow(shell_, 30, 10, 50, 15, 7, 0, c.style, "");
    EXPECT_EQ(h_.At(10, 30).ch, c.corner) << c.style;
    EXPECT_EQ(h_.At(15, 40).ch, c.edge) << c.style;
    EXPECT_EQ(h_.console().window(), c.window) << c.style;
    CloseFramedWindow(shell_);
  }
  EXPECT_TRUE(shell_.screen_saves.empty());
}

}  // namespace
}  // namespace stockhand
