/*
 * Runs the selection screen against scripted keys and checks both the returned choice and the
 * cells left on the screen. Keys must be queued before the call, because the screen reads them
 * while it runs.
 */
#include "reports/print_selection.h"

#include <gtest/gtest.h>

#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

class PrintSelectionTest : public ReportsFixture {};

TEST_F(PrintSelectionTest, ShowsTheWarningAndOffersTheNamedClassesUpToTheFirstEmptyName) {
  misc_.ClassName[4] = "NOT OFFERED";  // class 4 is empty, so class 5 is never listed
  Keys("2");
  PrintSelection s = PrintSelectionScreen(shell_, misc_);
  EXPECT_FALSE(s.cancelled);
  EXPECT_EQ(s.class_no, 2);
  const ScreenImage& shown = backend_.shown();
  // Collects the 80 cells of a row and drops the trailing blanks, so a search or comparison sees
  // only the text.
  auto row_text = [&](int row) {
    std::string t;
    for (int c = 1; c <= 80; ++c) t += static_cast<char>(shown[CellIndex(row, c)].ch);
    return std::string(TrimRight(t));
  };
  EXPECT_NE(row_text(1).find("Print Selection Screen"), std::string::npos);
  // White (15) on magenta (5) gives 0x5F: background in the high digit, foreground in the low.
  EXPECT_EQ(shown[CellIndex(1, 1)].attr, 0x5F);
  EXPECT_NE(row_text(2).find("IMPORTANT"), std::string::npos);
  EXPECT_EQ(shown[CellIndex(2, 1)].attr, 0xCF);  // blinking white on red
  EXPECT_NE(row_text(3).find("Be sure the printer is ready"), std::string::npos);
  // Offset 22 is column 23, the box's left edge. The top border takes row 10, so class 1 stands on
  // row 11, the exit item on row 14 and the bottom border on row 15.
  EXPECT_EQ(row_text(11).substr(22), "\xBA 1-BRAKES          \xBA");
  EXPECT_EQ(row_text(13).substr(22), "\xBA 3-LAMPS           \xBA");
  EXPECT_EQ(row_text(14).substr(22), "\xBA Exit to main menu \xBA");
  EXPECT_EQ(row_text(15).substr(22, 1), "\xC8");
  EXPECT_NE(row_text(24).find("Prints a listing of all BRAKES parts."), std::string::npos);
}

TEST_F(PrintSelectionTest, TheExitItemAndEscCancel) {
  struct Case {
    const char* name;
    std::vector<PcKey> keys;
  } cases[] = {
      {"exit letter", {CharKey('E')}},
      {"Esc", {CharKey(kKeyEsc)}},
      {"End then Enter", {ExtendedKey(kScanEnd), CharKey(kKeyEnter)}},
  };
  for (const Case& c : cases) {
    // The cases share one key queue, so a key left unread by one case would answer the next.
    for (PcKey k : c.keys) Key(k);
    PrintSelection s = PrintSelectionScreen(shell_, misc_);
    EXPECT_TRUE(s.cancelled) << c.name;
    EXPECT_EQ(s.class_no, 1) << c.name;
  }
}

}  // namespace
}  // namespace stockhand::testing
