/*
 * Checks the text of a single entry, then runs the whole list over a real REORDER file with
 * scripted keys and a fake printer. Each run draws the header first and queues its keys before
 * ReorderList starts. An empty key queue at the end shows that the list stopped for input exactly
 * as often as expected.
 */
#include "reports/reorder_list.h"

#include <gtest/gtest.h>

#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

TEST(ReorderLineTest, ColumnsAndTheDateWithoutLeadingZeros) {
  ReorderRecord e;
  e.PartNumber = MakeKey("1-100", kPartNumberKeyWidth);
  // The first 18 characters are "A LONG DESCRIPTION"; the rest must disappear.
  e.Description = "A LONG DESCRIPTION OF A PART";
  e.ReorderQuantity = 12345;
  e.DateFlagged = 33;
  // number (20), 2 blanks, description (18), 11 blanks, quantity (4), 8 blanks, date
  EXPECT_EQ(ReorderLine(e), PadRight("1-100", 20) + "  " + "A LONG DESCRIPTION" +
                                std::string(11, ' ') + "1234" + std::string(8, ' ') + "3/2/1900");
  e.ReorderQuantity = 5;
  e.Description = "PAD";
  e.DateFlagged = DayNumberFromDate(20, 12, 2026);
  EXPECT_EQ(ReorderLine(e), PadRight("1-100", 20) + "  " + PadRight("PAD", 18) +
                                std::string(11, ' ') + "5   " + std::string(8, ' ') +
                                "20/12/2026");
}

class ReorderListTest : public ReportsFixture {
 protected:
  void AddEntries(int n) {
    for (int i = 1; i <= n; ++i) {
      ReorderRecord e;
      // Starting from 101 keeps the numbers equally long, so a six-character prefix identifies any
      // entry.
      e.PartNumber = MakeKey("1-" + std::to_string(100 + i), kPartNumberKeyWidth);
      e.Description = "PART";
      e.DateFlagged = 33;
      e.ReorderQuantity = 2;
      ASSERT_EQ(store_.AddReorderEntry(e), StoreResult::kOk);
    }
  }
  // The list window's rows as shown.
  std::string Row(int row) { return std::string(TrimRight(Text(row, 1, 80))); }
  // `answer` holds the reply to the printer question first, then one key for each later stop.
  void Run(std::string_view answer) {
    ReorderScreenHeader(report_, 1);
    Keys(answer);
    ReorderList(report_, 1);
  }
};

TEST_F(ReorderListTest, TheHeaderNamesTheClassOnAGreyBar) {
  ReorderScreenHeader(report_, 1);
  EXPECT_EQ(Row(1), "                          Reorder Screen for  BRAKES");
  EXPECT_EQ(Attr(1, 1), 0x70);
  EXPECT_EQ(Attr(1, 80), 0x70);
  EXPECT_EQ(Row(6), " Part Number              Description             Flag Qn.      Date");
  EXPECT_EQ(Attr(6, 2), 0x0F);
}

TEST_F(ReorderListTest, OnTheScreenElevenLinesThenAPauseAndALastKeyAtTheEnd) {
  AddEntries(13);
  // N at the question; a key at the pause after eleven lines; a key at the end.
  Run("Nab");
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_TRUE(Showed("Send output to PRINTER (Y/N)?"));
  EXPECT_TRUE(Showed("Push any other key to scroll the display"));
  // 13 lines in a window of 14 rows: the first stands on row 8, the last on row 20.
  EXPECT_EQ(Row(8).substr(0, 6), "1-101 ");
  EXPECT_EQ(Row(20).substr(0, 6), "1-113 ");
  // The date begins at offset 63, the sum of the columns before it: 20 + 2 + 18 + 11 + 4 + 8.
  EXPECT_EQ(Row(20).substr(63), "3/2/1900");
  EXPECT_EQ(printer_.bytes(), "");
  EXPECT_EQ(Row(23), "");  // help lines cleared
}

TEST_F(ReorderListTest, EscAtThePauseEndsTheListAtOnce) {
  AddEntries(13);
  Keys("N");
  // Esc is queued behind the N and must be taken at the pause, not sooner: row 18 holds the
  // eleventh entry and row 19 stays empty.
  Key(CharKey(kKeyEsc));
  ReorderScreenHeader(report_, 1);
  ReorderList(report_, 1);
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_EQ(Row(18).substr(0, 6), "1-111 ");
  EXPECT_EQ(Row(19), "");
}

TEST_F(ReorderListTest, EscAtTheQuestionShowsTheFirstEntryAndEnds) {
  AddEntries(3);
  ReorderScreenHeader(report_, 1);
  Key(CharKey(kKeyEsc));
  ReorderList(report_, 1);
  // Esc is tested only after a line has been written, so the answer to the question still lets one
  // entry through. No further key is queued, so the final wait must be skipped too.
  EXPECT_EQ(Row(8).substr(0, 6), "1-101 ");
  EXPECT_EQ(Row(9), "");
}

TEST_F(ReorderListTest, ToThePrinterTheListNeverPausesAndPrintsOnlyItsLines) {
  AddEntries(13);
  // Removing the second of 13 entries leaves a gap in the record numbers: twelve lines are
  // printed, and 1-103 follows 1-101.
  ASSERT_EQ(store_.RemoveReorderEntry(MakeKey("1-102", kPartNumberKeyWidth)), StoreResult::kOk);
  Run("y");
  EXPECT_EQ(backend_.keys_left(), 0u);
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[0].substr(0, 6), "1-101 ");
  EXPECT_EQ(lines[1].substr(0, 6), "1-103 ");
  // The expected entry is encoded and decoded first, so its fields have the same form as those
  // read back from the file.
  EXPECT_EQ(lines[0], ReorderLine(DecodeReorderRecord(EncodeReorderRecord([] {
              ReorderRecord e;
              e.PartNumber = MakeKey("1-101", kPartNumberKeyWidth);
              e.Description = "PART";
              e.DateFlagged = 33;
              e.ReorderQuantity = 2;
              return e;
            }()).data())));
}

TEST_F(ReorderListTest, APrinterFaultIsReportedWithTheListsOwnMessageAndTheListGoesOn) {
  AddEntries(2);
  printer_.RefuseWrite(1);
  // The k answers the error message. The first entry's line is lost on paper, and the second still
  // prints.
  Run("Yk");
  EXPECT_TRUE(Showed("ERROR.. Printer not responding!... "));
  ASSERT_EQ(PrintedLines().size(), 1u);
  EXPECT_EQ(PrintedLines()[0].substr(0, 6), "1-102 ");
}

TEST_F(ReorderListTest, ANewReorderFileSaysSoForThreeSecondsWithoutWaitingForAKey) {
  int64_t start = clock_.NowMs();
  // Only the printer question gets a key, so neither the notice nor the end of the list may wait
  // for one.
  Run("N");
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_GE(clock_.NowMs() - start, 3000);
  EXPECT_EQ(backend_.bells().size(), 1u);
  // Window row 6 below a top edge at row 8 is screen row 13.
  EXPECT_TRUE(Showed("**  NO ITEMS ARE CURRENTLY LISTED FOR REORDER  **") ||
              Text(13, 10, 49) == "**  NO ITEMS ARE CURRENTLY LISTED FOR REORDER  **");
}

}  // namespace
}  // namespace stockhand::testing
