/*
 * Tests the selection rule by itself on records built in memory, then the whole printout on
 * records stored through the fixture. The rule depends only on a record and a day number, so its
 * cases need no store, clock or printer. The printout tests date their parts back from today_ and
 * check which lines reach the printer.
 */
#include "reports/no_sale_printout.h"

#include <gtest/gtest.h>

#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

// Slots count from 1, so slot 5 is stored at index 4. The slot must not be 0 here, as the index
// would then lie outside the array.
PartRecord LastRecorded(DayNumber day, uint16_t slot = 5) {
  PartRecord p;
  p.HistorySlot = slot;
  p.HistoryDay[slot - 1] = day;
  return p;
}

TEST(ListedAsNoSaleTest, NinetyDaysOrMoreSinceTheLastRecordedDay) {
  const DayNumber today = 46000;
  struct Case {
    const char* name;
    PartRecord part;
    bool listed;
  } cases[] = {
      {"exactly 90 days", LastRecorded(today - 90), true},
      {"89 days", LastRecorded(today - 89), false},
      {"sold today", LastRecorded(today), false},
      {"a year", LastRecorded(today - 365), true},
      {"a day after today (date set back)", LastRecorded(today + 1), true},
      {"history never started", LastRecorded(today - 200, 1), true},
      {"slot 30", LastRecorded(today - 90, 30), true},
  };
  // Slot 0 cannot go through LastRecorded, so the record is built with slot 1 and reset here. Its
  // day is 200 days back, so only the zero slot keeps it off the list.
  cases[5].part.HistorySlot = 0;
  cases[5].listed = false;
  for (const Case& c : cases) EXPECT_EQ(ListedAsNoSale(c.part, today), c.listed) << c.name;

  PartRecord removed = LastRecorded(today - 100);
  // At 100 days the part is old enough, but a nonzero FreeLink rules it out before the day is
  // looked at.
  removed.FreeLink = 7;
  EXPECT_FALSE(ListedAsNoSale(removed, today));
  // Day numbers are unsigned: a part recorded on day 65500 is 136 days before day 100 of the
  // next wrap only in 16-bit arithmetic, which is how the files count.
  EXPECT_TRUE(ListedAsNoSale(LastRecorded(65500), 100));
}

class NoSalePrintoutTest : public ReportsFixture {
 protected:
  void AddLastSold(std::string number, DayNumber day) {
    int32_t ref = AddPart(number, "PART " + number, 1);
    PartRecord p = PartAt(ref);
    // Changes the slot in use, the one the rule reads; this relies on AddPart leaving HistorySlot
    // above 0.
    p.HistoryDay[p.HistorySlot - 1] = day;
    ASSERT_EQ(store_.RewritePart(ref, p), StoreResult::kOk);
  }
};

TEST_F(NoSalePrintoutTest, ListsSlowPartsOfEveryClassInFileOrderUnderTheChosenClassHeading) {
  for (int digit = 1; digit <= 9; ++digit) {  // system records: history never started
    PartRecord sys;
    sys.PartNumber = MakeKey(std::to_string(digit) + "-", kPartNumberKeyWidth);
    int32_t ref = 0;
    ASSERT_EQ(store_.AddPart(sys, ref), StoreResult::kOk);
  }
  // Stored before 1-OLD, so it must be printed first although its number sorts later.
  AddLastSold("2-OLD", today_ - 120);
  AddLastSold("1-NEW", today_ - 10);
  AddLastSold("1-OLD", today_ - 90);
  // Neither of the parts to be listed is in class 3, so the choice shows in the heading alone.
  Keys("3");
  NoSalePrintout(report_);
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "  INVENTORY PRINT-OUT  ******* LAMPS *******");
  EXPECT_EQ(lines[1], "  90 day no-sale printout");
  EXPECT_EQ(lines[5].substr(0, 6), "2-OLD ");
  EXPECT_EQ(lines[6].substr(0, 6), "1-OLD ");
  EXPECT_EQ(Text(12, 5, 26), "Printing No-Sale Inventory");
}

TEST_F(NoSalePrintoutTest, NothingMatchingPrintsNothingAtAll) {
  AddLastSold("1-NEW", today_ - 10);
  Keys("1");
  NoSalePrintout(report_);
  // The heading waits for the first listed part, so not even that is printed.
  EXPECT_EQ(printer_.bytes(), "");
}

TEST_F(NoSalePrintoutTest, EscStopsAfterTheRecordBeingExamined) {
  AddLastSold("1-A", today_ - 100);
  AddLastSold("1-B", today_ - 100);
  Keys("1");
  backend_.PressAt(clock_.NowMs() + 500, CharKey(kKeyEsc));  // during the one-second wait
  NoSalePrintout(report_);
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 6u);
  // Both parts are old enough, so 1-B is absent only because of Esc.
  EXPECT_EQ(lines[5].substr(0, 4), "1-A ");
}

}  // namespace
}  // namespace stockhand::testing
