/*
 * Drives a Console over a headless backend with scripted keys and a virtual clock, then reads back
 * cells, attributes, cursor, bells and presents. The first tests each check a rule on a small
 * screen worked out by hand. The last one runs 4000 repeatable pseudo-random operations with
 * coordinates on and far off the screen, compares the drawing ones cell by cell with a clipping
 * model, and checks the window and cursor after every round.
 */
#include "kit/console.h"

#include <gtest/gtest.h>

#include "kit/headless.h"

namespace stockhand {
namespace {

class ConsoleTest : public ::testing::Test {
 protected:
  // Must be declared before c, which is initialised from it; members are built in order of
  // declaration.
  HeadlessConsole h;
  Console& c = h.console();
};

TEST_F(ConsoleTest, WriteAtLeavesCursorAndClipsAtColumn80) {
  c.SetCursor(5, 5);
  // Starting at column 78, a, b and c fill columns 78 to 80 and d is cut off.
  c.WriteAt(2, 78, "abcd", 0x1E);
  EXPECT_EQ(h.Text(2, 78, 3), "abc");
  EXPECT_EQ(h.Attr(2, 80), 0x1E);
  EXPECT_EQ(h.Text(3, 1, 1), " ");  // no wrap
  EXPECT_EQ(c.CursorRow(), 5);
  EXPECT_EQ(c.CursorCol(), 5);
  EXPECT_EQ(c.ReadCell(2, 79), (Cell{'b', 0x1E}));
  EXPECT_EQ(c.ReadCell(26, 1), Cell{});  // off screen
}

TEST_F(ConsoleTest, ColoursAsThePcSetsThem) {
  c.TextColor(14);
  c.TextBackground(1);
  EXPECT_EQ(c.text_attr(), 0x1E);
  // 28 has the low nibble 0xC; with blink 0x80 and the kept background 0x10 that makes 0x9C.
  c.TextColor(12 + 16);  // above 15: low nibble plus blink
  EXPECT_EQ(c.text_attr(), 0x9C);
  // 13 & 7 is 5, so the background becomes 0x50 beside the kept 0x8C.
  c.TextBackground(13);  // only three bits count; blink stays
  EXPECT_EQ(c.text_attr(), 0xDC);
  c.TextColor(7);
  EXPECT_EQ(c.text_attr(), 0x57);
}

TEST_F(ConsoleTest, WindowClipsClearsAndScrolls) {
  c.WriteAt(3, 10, "XXXXXXXXXX", 0x07);
  c.SetTextAttr(0x1F);
  c.SetWindow(11, 3, 15, 4);
  EXPECT_EQ(c.CursorRow(), 3);
  EXPECT_EQ(c.CursorCol(), 11);
  c.ClearScreen();
  // The X run covers columns 10 to 19 and the window columns 11 to 15, so one X is left before the
  // gap.
  EXPECT_EQ(h.Text(3, 10, 8), "X     XX");
  EXPECT_EQ(h.Attr(3, 11), 0x1F);
  EXPECT_EQ(h.Attr(3, 10), 0x07);
  // The window holds two rows of five. The j fills its last cell and scrolls abcde away, which
  // leaves k and l on the new bottom row.
  c.Write("abcdefghijkl");  // wraps at column 15 and scrolls the window at row 4
  EXPECT_EQ(h.Text(3, 11, 5), "fghij");
  EXPECT_EQ(h.Text(4, 11, 5), "kl   ");
  EXPECT_EQ(c.WhereX(), 3);
  EXPECT_EQ(c.WhereY(), 2);
  EXPECT_EQ(h.Text(5, 11, 5), "     ");  // nothing below the window
  c.GotoXY(9, 1);                        // outside: ignored
  EXPECT_EQ(c.WhereX(), 3);
  c.SetWindow(70, 1, 90, 2);  // impossible: ignored
  EXPECT_EQ(c.window(), (Rect{11, 3, 15, 4}));
}

TEST_F(ConsoleTest, ClearToEndOfRowStopsAtTheWindow) {
  c.WriteAt(7, 1, std::string(80, '='), 0x07);
  c.SetWindow(1, 1, 60, 25);
  // The window starts at (1, 1), so these relative positions are also the absolute ones.
  c.GotoXY(31, 7);
  c.SetTextAttr(0x5F);
  c.ClearToEndOfRow();
  EXPECT_EQ(h.Text(7, 29, 3), "== ");
  EXPECT_EQ(h.Text(7, 60, 2), " =");
  EXPECT_EQ(h.Attr(7, 45), 0x5F);
  EXPECT_EQ(c.WhereX(), 31);
}

TEST_F(ConsoleTest, ControlCharactersInWrite) {
  // X replaces a and leaves the cursor at column 2, where the line feed drops it to row 2 for Y.
  // From column 3 two backspaces reach column 1, the third does nothing, and Z lands there.
  c.Write("abc\rX\nY\b\b\bZ");
  EXPECT_EQ(h.Text(1, 1, 3), "Xbc");
  EXPECT_EQ(h.Text(2, 1, 3), "ZY ");  // LF only moves down; Backspace stops at column 1
  c.Write("\a");
  EXPECT_EQ(h.backend().bells().size(), 1u);
  EXPECT_EQ(h.Text(2, 2, 2), "Y ");  // the bell wrote nothing
  EXPECT_EQ(c.CursorCol(), 2);
}

TEST_F(ConsoleTest, SaveAndRestoreScreenAndRow) {
  c.WriteAt(25, 1, "bottom row", 0x0C);
  const ScreenImage screen = c.SaveScreen();
  const RowImage row = c.SaveRow(25);
  c.WriteAt(25, 1, std::string(80, ' '), 0x0F);
  c.WriteAt(1, 1, "top", 0x70);
  c.RestoreRow(25, row);
  EXPECT_EQ(h.Text(25, 1, 10), "bottom row");
  // Column 11 lies past the text and was painted 0x0F, so 0x07 shows that the attributes came back
  // too.
  EXPECT_EQ(h.Attr(25, 11), 0x07);
  EXPECT_EQ(h.Text(1, 1, 3), "top");
  // The screen was saved before "top" was written, so the first row turns blank again.
  c.RestoreScreen(screen);
  EXPECT_EQ(h.Text(1, 1, 3), "   ");
}

TEST_F(ConsoleTest, ExtendedKeyIsReadAsZeroThenScanCode) {
  h.Press(ExtendedKey(kScanF7));
  h.Type("q");
  EXPECT_EQ(c.ReadKey(), 0);
  EXPECT_TRUE(c.KeyPressed());  // the scan code waits
  EXPECT_EQ(c.ReadKey(), kScanF7);
  // The scan code was used up by the second read, so q arrives as a whole key.
  EXPECT_EQ(c.ReadPcKey(), CharKey('q'));
}

TEST_F(ConsoleTest, ScreenIsPresentedBeforeEveryWaitAndPoll) {
  c.WriteAt(10, 10, "shown", 0x0E);
  c.SetCursor(10, 15);
  c.BlockCursor();
  // Writing and moving the cursor present nothing by themselves.
  EXPECT_EQ(h.backend().presents(), 0);
  c.Delay(100);
  EXPECT_EQ(h.backend().shown()[CellIndex(10, 10)], (Cell{'s', 0x0E}));
  EXPECT_EQ(h.backend().cursor_col(), 15);
  EXPECT_EQ(h.backend().cursor_shape(), CursorShape::kBlock);
  EXPECT_EQ(h.now(), 100);
  c.WriteAt(10, 10, "later", 0x0E);
  // No key is scripted, so the wait runs out and moves the virtual clock from 100 to 150.
  EXPECT_FALSE(c.WaitForKey(50));
  EXPECT_EQ(h.backend().shown()[CellIndex(10, 10)].ch, 'l');
  EXPECT_EQ(h.now(), 150);
  c.WriteAt(10, 10, "polled", 0x0E);
  EXPECT_FALSE(c.KeyPressed());
  EXPECT_EQ(h.backend().shown()[CellIndex(10, 10)].ch, 'p');
}

TEST(ConsoleModes, ColourAndMonochromeBackends) {
  HeadlessConsole colour(true), mono(false);
  EXPECT_EQ(colour.console().TextMode(), kTextModeColour80);
  EXPECT_EQ(mono.console().TextMode(), kTextModeMono);
  EXPECT_EQ(mono.console().adapter(), AdapterClass::kMono);
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// Any row, column, count or window, however far off the screen, only ever changes the cells a
// plain model of clipping says, and leaves the cursor and window on the screen.
TEST(ConsoleClipping, AnyCoordinatesChangeOnlyTheCellsOnTheScreen) {
  // The values cluster around the edges, 24 to 26 for rows and 79 to 81 for columns, with the
  // extremes of int to provoke overflow in the clipping sums.
  const int64_t values[] = {INT32_MIN, -100000, -80, -1, 0,  1,  2,      24,
                            25,        26,      40,  79, 80, 81, 100000, INT32_MAX};
  constexpr int kValues = sizeof(values) / sizeof(values[0]);
  // A fixed seed gives the same run each time, so a failing round can be repeated.
  uint32_t seed = 7;
  auto pick = [&seed, &values]() {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>(values[(seed >> 16) % kValues]);
  };
  const std::string text = "ABCDE";
  HeadlessConsole h;
  Console& c = h.console();
  for (int round = 0; round < 4000; ++round) {
    const ScreenImage before = c.SaveScreen();
    // The meaning of a and b depends on the operation: a is a length for 0 and 1 but the right
    // column for 2 and 3, where b is the bottom row.
    const int row = pick(), col = pick(), a = pick(), b = pick(), op = round % 4;
    const uint8_t attr = static_cast<uint8_t>(round);
    // The model: which cells the operation may change, and to what.
    auto want = [&](int r, int k) {
      Cell cell = before[CellIndex(r, k)];
      // Taken in 64 bits, because k minus INT32_MIN does not fit in an int.
      const int64_t offset = static_cast<int64_t>(k) - col;
      if (op == 0 && r == row && offset >= 0 && offset < 5)
        cell = Cell{uint8_t(text[offset]), attr};
      if (op == 1 && r == row && offset >= 0 && offset < a) cell.attr = attr;
      if (op == 2 && r >= row && r <= b && k >= col && k <= a) cell = Cell{'#', attr};
      return cell;
    };
    switch (op) {
      case 0:
        c.WriteAt(row, col, text, attr);
        EXPECT_LE(c.buffer().Text(row, col, a).size(), 80u);
        break;
      case 1:
        c.buffer().PaintAttr(row, col, a, attr);
        break;
      case 2:
        c.buffer().Fill(Rect{col, row, a, b}, Cell{'#', attr});
        break;
      default:  // window, cursor and writing inside the window
        c.SetWindow(col, row, a, b);
        c.GotoXY(pick(), pick());
        c.SetCursor(pick(), pick());
        c.SetTextAttr(attr);
        c.Write("xy\r\n");
        c.ClearToEndOfRow();
        c.ClearScreen();
        break;
    }
    // Operation 3 has no cell model; it is held only to the window and cursor checks below.
    if (op < 3) {
      for (int r = 1; r <= kScreenRows; ++r) {
        for (int k = 1; k <= kScreenCols; ++k) {
          ASSERT_EQ(c.ReadCell(r, k), want(r, k)) << op << ": " << row << "," << col << " " << a;
        }
      }
    }
    // An impossible rectangle leaves the window of an earlier round in force, so these checks must
    // hold whatever was picked.
    const Rect w = c.window();
    ASSERT_TRUE(w.left >= 1 && w.top >= 1 && w.right <= 80 && w.bottom <= 25);
    ASSERT_TRUE(w.left <= w.right && w.top <= w.bottom);
    ASSERT_TRUE(c.CursorRow() >= 1 && c.CursorRow() <= 25) << c.CursorRow();
    ASSERT_TRUE(c.CursorCol() >= 1 && c.CursorCol() <= 80) << c.CursorCol();
  }
}

}  // namespace
}  // namespace stockhand
