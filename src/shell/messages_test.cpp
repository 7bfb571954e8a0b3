/*
 * Drives the row-25 alerts, the bottom and title lines, the fatal stop and the key helpers on a
 * headless console, then checks screen cells, cursor, tones and clock. Most tests queue keys at
 * set milliseconds, make one call and compare the clock with a sum worked out by hand. The fixture
 * keeps what was on show during an alert, because the alert has put the row back by the time it
 * returns. Ending the program is tested twice: once with a stop that returns, once in a child
 * process that really exits.
 */
#include "shell/messages.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "base/exit_hooks.h"
#include "shell/shell_fixture.h"

namespace stockhand {
namespace {

class MessagesTest : public ShellFixture, public ::testing::Test {
 protected:
  // Row 25 as it looked while the alert waited; the live row is already restored when a test asks.
  std::string ShownBottomText() { return ShownText(25, 1, 80); }
};

TEST_F(MessagesTest, FlashMessageRunsItsFullTimeAndPutsRow25Back) {
  PaintBottomRow();
  RowImage before = h_.console().SaveRow(25);
  h_.console().SetCursor(7, 33);
  FlashMessage(shell_, "Part not found");

  EXPECT_EQ(h_.console().SaveRow(25), before);
  EXPECT_EQ(h_.console().CursorRow(), 7);
  EXPECT_EQ(h_.console().CursorCol(), 33);
  // Two tones of 50 and 100 ms, then 99 waits of 40 ms: 150 + 3960 = 4110 ms.
  EXPECT_EQ(h_.now(), 50 + 100 + 99 * 40);
  const std::vector<ToneEvent> tones{{0, 100}, {50, 500}, {150, 0}};
  EXPECT_EQ(h_.backend().tones(), tones);
  // What was on show while it waited: the text in light red on a white-on-black blank row.
  EXPECT_EQ(ShownBottomText(), "Part not found" + std::string(66, ' '));
  // Light red covers just the 14 characters of the text: column 14 is its last letter, column 15
  // the first blank.
  EXPECT_EQ(ShownAttr(25, 1), 12);
  EXPECT_EQ(ShownAttr(25, 14), 12);
  EXPECT_EQ(ShownAttr(25, 15), 15);
  EXPECT_EQ(ShownAttr(25, 80), 15);
  EXPECT_EQ(h_.console().text_attr() & 0x0F, 15);
}

TEST_F(MessagesTest, KeyDuringFlashMessageEndsItAndIsReadNext) {
  // The tones end at 150 ms, so this key falls inside the 22nd wait (990 to 1030 ms). The clock
  // must stop at 1000, not at the end of that wait.
  h_.PressAt(1000, CharKey('x'));
  FlashMessage(shell_, "Wrong quantity");
  EXPECT_EQ(h_.now(), 1000);
  ASSERT_TRUE(h_.console().KeyPressed());
  EXPECT_EQ(h_.console().ReadKey(), 'x');
}

TEST_F(MessagesTest, KeysTypedBeforeFlashMessageAreDiscarded) {
  h_.PressAt(10, CharKey('a'));  // arrives while the tones sound
  FlashMessage(shell_, "No bills on file");
  // The full 4110 ms: the early key was dropped before the first wait and so could not cut it
  // short.
  EXPECT_EQ(h_.now(), 4110);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

TEST_F(MessagesTest, PushAnyKeyCallsUntilAKeyThenConsumesIt) {
  PaintBottomRow();
  RowImage before = h_.console().SaveRow(25);
  h_.console().SetCursor(3, 4);
  // One round of the call lasts 150 + 200 + 150 + 2000 = 2500 ms. The key at 2900 comes 50 ms into
  // the second round's 1000 Hz tone, which must go silent at once.
  h_.PressAt(2900, CharKey('k'));
  PushAnyKey(shell_, "Printer not ready");

  // 5000 Hz as the prompt appears, then 100/400/1000 Hz and a 2 s pause, again until the key.
  const std::vector<ToneEvent> tones{{0, 5000},   {0, 100},    {150, 400},   {350, 1000}, {500, 0},
                                     {2500, 100}, {2650, 400}, {2850, 1000}, {2900, 0}};
  EXPECT_EQ(h_.backend().tones(), tones);
  EXPECT_EQ(h_.now(), 2900);
  // 17 characters of text and 14 of prompt make 31; the 32nd is the first blank after them.
  EXPECT_EQ(ShownBottomText().substr(0, 32), "Printer not ready PUSH ANY KEY. ");
  EXPECT_EQ(ShownAttr(25, 1), 12);
  EXPECT_EQ(ShownAttr(25, 40), 15);
  EXPECT_FALSE(h_.console().KeyPressed());
  EXPECT_EQ(h_.console().SaveRow(25), before);
  EXPECT_EQ(h_.console().CursorRow(), 3);
  EXPECT_EQ(h_.console().CursorCol(), 4);
}

TEST_F(MessagesTest, PushAnyKeyEndsAtOnceOnKeysAlreadyWaitingAndEatsThemAll) {
  h_.PressAt(0, CharKey('1'));
  h_.PressAt(0, CharKey('2'));
  h_.PressAt(0, ExtendedKey(kScanF5));
  // Lets the clock pass the arrival time of all three keys, so they are waiting before the prompt
  // appears. The alert itself then adds no time.
  h_.console().Delay(5);
  PushAnyKey(shell_, "ERROR ERROR--> PARTS Data may be corrupt.");
  EXPECT_EQ(h_.now(), 5);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_FALSE(h_.console().KeyPressed());
}

TEST_F(MessagesTest, BottomLineRowFollowsTheTextMode) {
  struct Case {
    int line, rows;
    AdapterClass adapter;
    int row;
  };
  const Case cases[] = {
      {3, 25, AdapterClass::kVga, 25}, {0, 25, AdapterClass::kEga, 22},
      {3, 50, AdapterClass::kVga, 50}, {0, 50, AdapterClass::kVga, 47},
      {3, 43, AdapterClass::kEga, 43}, {0, 43, AdapterClass::kEga, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BottomLineRow(c.line, c.rows, c.adapter), c.row) << c.line << " " << c.rows;
}

TEST_F(MessagesTest, ShowBottomLineRepaintsTheWholeRowAndKeepsTheCursor) {
  PaintBottomRow();
  h_.console().SetCursor(10, 20);
  ShowBottomLine(shell_, "Push F7 to assign/change passwords", 3, 7);
  EXPECT_EQ(h_.RowText(25), PadTo("Push F7 to assign/change passwords"));
  // The text is 34 characters long, so columns 34 and 35 are its last letter and the first blank
  // after it; both take the same attribute.
  for (int col : {1, 34, 35, 80}) EXPECT_EQ(h_.Attr(25, col), 7) << col;
  ShowBottomLine(shell_, "help", 1, 0x1E);
  EXPECT_EQ(h_.RowText(23), PadTo("help"));
  EXPECT_EQ(h_.Attr(23, 80), 0x1E);
  EXPECT_EQ(h_.console().CursorRow(), 10);
  EXPECT_EQ(h_.console().CursorCol(), 20);
}

TEST_F(MessagesTest, TitleLineCentresOnAColouredRow) {
  struct Case {
    std::string text;
    int first_col;  // where the text starts
  };
  // From column 1 the text starts after 40 - length / 2 blanks. For 20 characters that is 30
  // blanks and column 31; for 9 the halving rounds down to 4, giving 36 blanks and column 37.
  const Case cases[] = {{std::string(20, 'T'), 31}, {"", 41}, {"Stockhand", 37}};
  for (const Case& c : cases) {
    TitleLine(shell_, 1, 2, 15, 5, c.text);
    EXPECT_EQ(h_.Text(2, 1, c.first_col - 1), std::string(c.first_col - 1, ' ')) << c.text;
    EXPECT_EQ(h_.Text(2, c.first_col, static_cast<int>(c.text.size())), c.text);
    // Background 5 in the high four bits and foreground 15 in the low four make 0x5F.
    EXPECT_EQ(h_.Attr(2, 1), 0x5F);
    EXPECT_EQ(h_.Attr(2, 80), 0x5F) << "row not cleared to its end in the colours";
    EXPECT_EQ(h_.console().text_attr(), 0x0F);
  }
}

TEST_F(MessagesTest, FatalStopShowsTheTextOnAClearedScreenAndStopsWithZero) {
  h_.console().WriteAt(12, 5, "old screen", 0x1E);
  h_.console().SetWindow(10, 5, 40, 20);
  FatalStop(shell_, "Inventory Files could not be opened. Program abort.");
  // The fixture's stop only records its call, so FatalStop returns here and the screen can be
  // examined.
  EXPECT_EQ(stops_, 1);
  EXPECT_EQ(stop_code_, 0);
  EXPECT_EQ(stop_message_, "Inventory Files could not be opened. Program abort.");
  EXPECT_EQ(h_.Text(1, 1, 51), "Inventory Files could not be opened. Program abort.");
  EXPECT_EQ(h_.Attr(1, 1), 0x0F);
  EXPECT_EQ(h_.Text(12, 5, 10), std::string(10, ' ')) << "the whole screen, not the window";
  EXPECT_EQ(h_.console().CursorRow(), 1) << "no line end after the text";
  // The cursor rests right behind the 51 characters, in column 52 of the same row.
  EXPECT_EQ(h_.console().CursorCol(), 52);
}

// Writes straight to descriptor 2 because the death test matches the child's stderr; 14 is the 13
// characters and the line end.
void SayHook() {
  (void)!write(2, "engine closed\n", 14);
}

// The threadsafe style starts the test program afresh for the child. The pattern holds both texts
// in sequence, so it also proves that the hook ran before the message was printed.
TEST(FatalStopDeathTest, EndsTheProcessWithZeroAfterTheExitHooks) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ResetExitHooksForTest();
        AddExitHook(SayHook);
        HeadlessConsole h;
        Shell shell(h.console());
        FatalStop(shell, "Fatal error at 99083-33 ");
      },
      ::testing::ExitedWithCode(0), "engine closed\nFatal error at 99083-33 ");
}

TEST_F(MessagesTest, ReadKeyExtendedSplitsOrdinaryAndExtendedKeys) {
  struct Case {
    PcKey key;
    uint8_t ch;
    bool extended;
  };
  const Case cases[] = {{CharKey('a'), 'a', false},
                        {ExtendedKey(kScanF7), kScanF7, true},
                        {CharKey(kKeyEsc), 27, false},
                        {ExtendedKey(kScanCtrlPgUp), kScanCtrlPgUp, true}};
  for (const Case& c : cases) h_.Press(c.key);
  for (const Case& c : cases) {
    uint8_t ch = 0;
    // Starts as the opposite of the expected flag, so a call that never sets it fails.
    bool extended = !c.extended;
    ReadKeyExtended(shell_, ch, extended);
    EXPECT_EQ(ch, c.ch);
    EXPECT_EQ(extended, c.extended);
  }
}

TEST_F(MessagesTest, WaitOrKeyEndsOnAKeyWithoutReadingIt) {
  h_.PressAt(30, CharKey('z'));
  WaitOrKey(shell_, 100);
  EXPECT_EQ(h_.now(), 30);
  WaitOrKey(shell_, 100);
  EXPECT_EQ(h_.now(), 30) << "a waiting key ends the wait at once";
  FlushKeyboard(shell_);
  EXPECT_FALSE(h_.console().KeyPressed());
  WaitOrKey(shell_, 100);
  // With the queue flushed nothing cuts the wait short: 30 + 100 = 130.
  EXPECT_EQ(h_.now(), 130);
}

TEST(RemoveSpaces, DeletesEveryBlank) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {{" 1- 23 A ", "1-23A"}, {"", ""}, {"   ", ""}, {"AB", "AB"}};
  // Copies each case, since RemoveSpaces edits its argument in place.
  for (Case c : cases) {
    RemoveSpaces(c.in);
    EXPECT_EQ(c.in, c.out);
  }
}

}  // namespace
}  // namespace stockhand
