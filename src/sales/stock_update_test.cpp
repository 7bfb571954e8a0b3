// The stock update of bill lines over real PARTS and REORDER files.
#include "sales/stock_update.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"
#include "parts/engine_seams.h"
#include "sales/counter_fixture.h"

namespace stockhand {
namespace {

using testing::CounterFixture;

// Tests pair AddLine with Post: the first returns the line number that the second takes. Expected
// quantities are those of the record looked up by its number after the post.
class StockUpdateTest : public CounterFixture, public ::testing::Test {
 protected:
  // Returns LineCount after the append, which is the new line's own number because lines count
  // from 1. The append is checked with EXPECT because ASSERT may not be used in a function that
  // returns a value.
  int AddLine(int32_t ref, std::string number, int16_t quantity, bool special = false) {
    BillLine line;
    line.LinePartNumber = std::move(number);
    line.LineDescription = "SOLD";
    line.LineRecordNumber = ref;
    line.LineQuantity = quantity;
    line.LinePrice = DecimalOf(1);
    line.LineSpecialOrder = special;
    EXPECT_TRUE(AppendBillLine(bill_, line));
    return bill_.LineCount;
  }
  bool Post(int n) { return PostBillLine(store_, bill_, n, today_); }
  // HistorySlot counts from 1 and the array from 0, so slot 1 reads element 0. A slot of 0 would
  // turn into a huge index, so the part must have a valid slot before this is called.
  int16_t TodaySold(const PartRecord& p) { return p.HistorySold[static_cast<size_t>(p.HistorySlot - 1)]; }
};

TEST_F(StockUpdateTest, QuantityRingAndReorderEntryFollowEachSale) {
  struct Case {
    const char* what;
    int16_t on_hand, level, sold;
    int16_t want_quantity;
    bool want_listed;
  };
  // In the first case 5 - 7 would be -2 and is kept at 0, yet the ring still takes the full 7. In
  // the third, 12 - 3 = 9 is at or below 10 and lists the part, while 20 - 3 = 17 stays above.
  // With level -1 no quantity can be low enough, since quantities stop at 0.
  const Case cases[] = {
      {"sold more than on hand", 5, -1, 7, 0, false},
      {"a return raises the stock", 5, -1, -2, 7, false},
      {"falls to the level", 12, 10, 3, 9, true},
      {"level 0 reached", 1, 0, 1, 0, true},
      {"stays above the level", 20, 10, 3, 17, false},
  };
  int i = 0;
  for (const Case& c : cases) {
    // Numbers 1-P1 to 1-P5 keep the cases apart in one store; with a shared number, the entry made
    // by one case could answer the lookup of another.
    const std::string number = "1-P" + std::to_string(++i);
    const int32_t ref = AddPart(number, c.what, c.on_hand, c.level);
    ASSERT_TRUE(Post(AddLine(ref, MakeKey(number, 20), c.sold))) << c.what;
    const PartRecord p = PartAt(ref);
    EXPECT_EQ(p.QuantityAvailable, c.want_quantity) << c.what;
    EXPECT_EQ(TodaySold(p), c.sold) << c.what;
    EXPECT_EQ(p.OnReorderList, c.want_listed) << c.what;
    int32_t entry = 0;
    EXPECT_EQ(store_.FindReorderEntry(number, entry), c.want_listed) << c.what;
    if (c.want_listed) {
      ReorderRecord r;
      ASSERT_TRUE(store_.ReadReorderEntry(entry, r));
      EXPECT_EQ(r.DateFlagged, today_);
      // The entry carries the part's reorder level, not what was sold or what is left: the third
      // case expects 10, although 3 were sold and 9 remain.
      EXPECT_EQ(r.ReorderQuantity, c.level);
      EXPECT_EQ(r.PartNumber, MakeKey(number, 20));
    }
  }
  // Only the third and fourth cases list their part. The total also catches an entry made under
  // some other number, which the lookups by part number would miss.
  EXPECT_EQ(ReorderEntries(), 2);
}

TEST_F(StockUpdateTest, AReturnAboveTheLevelRemovesTheEntryAndLevelMinusOneNeverLists) {
  const int32_t ref = AddPart("1-R", "RISING", 12, 10);
  // 12 - 3 = 9 is at or below the level of 10, so the entry is made here for the return to remove.
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-R", 20), 3)));
  EXPECT_EQ(ReorderEntries(), 1);
  // 9 + 2 = 11 rises above 10, which makes the removal due. Both lines are posted with the same
  // day, so today's slot nets 3 - 2 = 1.
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-R", 20), -2)));
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 11);
  EXPECT_FALSE(PartAt(ref).OnReorderList);
  EXPECT_EQ(ReorderEntries(), 0);
  EXPECT_EQ(TodaySold(PartAt(ref)), 1);
  // A listed part whose level was switched off leaves REORDER at its next sale.
  PartRecord p = PartAt(ref);
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-R", 20), 5)));  // 6: listed again
  EXPECT_EQ(ReorderEntries(), 1);
  p = PartAt(ref);
  // The level is changed in the record directly, without SyncReorderEntry, so the part is still
  // flagged and still has its entry. The next sale leaves 6 - 1 = 5, which is above -1 while
  // listed, and that makes the removal due.
  p.ReorderQuantity = -1;
  ASSERT_EQ(store_.RewritePart(ref, p), StoreResult::kOk);
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-R", 20), 1)));
  EXPECT_EQ(ReorderEntries(), 0);
  EXPECT_FALSE(PartAt(ref).OnReorderList);
}

TEST_F(StockUpdateTest, ASpecialOrderChangesNothing) {
  const int32_t ref = AddPart("1-S", "KEPT", 4, 10);
  // Posted as an ordinary sale, this line would leave 4 - 3 = 1 and, at level 10, make an entry,
  // so both expectations below would fail.
  ASSERT_TRUE(Post(AddLine(ref, "", 3, true)));
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 4);
  EXPECT_EQ(ReorderEntries(), 0);
}

TEST_F(StockUpdateTest, ALineWhoseRecordNowHoldsAnotherPartIsRecoveredByItsNumber) {
  const int32_t other = AddPart("1-A", "OTHER", 50);
  const int32_t right = AddPart("1-B", "RIGHT", 10);
  // The line points at the record of 1-A but carries the number 1-B. The number decides: 1-B drops
  // from 10 to 6, 1-A keeps its 50, and the line's record number is corrected in the bill.
  const int n = AddLine(other, MakeKey("1-B", 20), 4);
  ASSERT_TRUE(Post(n));
  EXPECT_TRUE(Showed("Warning-- Possible corrupt file for part 1-A"));
  EXPECT_TRUE(Showed("Attempting recovery --standby"));
  EXPECT_TRUE(Showed("recovery successful  -- check all parts printed for saftey"));
  EXPECT_EQ(bill_.line(n).LineRecordNumber, right);
  EXPECT_EQ(PartAt(right).QuantityAvailable, 6);
  EXPECT_EQ(PartAt(other).QuantityAvailable, 50);
  EXPECT_GE(clock_.NowMs(), 6000);
  // A number on no record at all: nothing is posted.
  backend_.seen.clear();
  // The record holds 1-A and the line's number leads nowhere, so the post must fail without taking
  // the sale from 1-A.
  EXPECT_FALSE(Post(AddLine(other, MakeKey("1-GONE", 20), 1)));
  EXPECT_TRUE(Showed("Data recovery impossible-- restore backups and check parts"));
  EXPECT_EQ(PartAt(other).QuantityAvailable, 50);
}

TEST_F(StockUpdateTest, AnUnreadableRecordIsReportedAndNothingPosted) {
  AddPart("1-A", "ONLY", 5);
  // The key is queued before the post because the message waits for one inside the call.
  Key(CharKey(' '));
  // Only one part exists, so record 999 cannot be read. The line's number does name that part, yet
  // an unreadable record is not recovered by number as a mismatched one is.
  EXPECT_FALSE(Post(AddLine(999, MakeKey("1-A", 20), 1)));
  // The prompt runs past column 80, where the row ends.
  EXPECT_TRUE(Showed("ERROR in PARTS FILE or FILE LOCKED, CAN`T UPDATE INVENTORY!! ABORTING  PUSH ANY"));
  EXPECT_EQ(PartAt(1).QuantityAvailable, 5);
}

TEST_F(StockUpdateTest, ReorderFileOutOfStepIsReportedWithItsCode) {
  // An entry already there although the part is not flagged: code 239, the part is flagged.
  const int32_t ref = AddPart("1-E", "ENTRY", 12, 10);
  ReorderRecord stray;
  stray.PartNumber = MakeKey("1-E", 20);
  // The entry goes into REORDER directly, which leaves the part's flag unset and breaks the
  // invariant on purpose.
  ASSERT_EQ(store_.AddReorderEntry(stray), StoreResult::kOk);
  // 12 - 3 = 9 calls for an entry, and the insert meets the one already there. Setting the flag
  // brings part and file back in step, with still a single entry, and the post counts as done.
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-E", 20), 3)));
  EXPECT_TRUE(Showed(" ERROR in Reorder file, Call KVX immediately -code=239"));
  EXPECT_FALSE(backend_.bells().empty());
  EXPECT_TRUE(PartAt(ref).OnReorderList);
  EXPECT_EQ(ReorderEntries(), 1);
  // A flagged part missing from REORDER: 448-03 and it stays flagged.
  ASSERT_EQ(store_.RemoveReorderEntry("1-E"), StoreResult::kOk);
  Key(CharKey(' '));
  // 9 + 5 = 14 is above the level, so a removal is tried for an entry that is gone. The new
  // quantity is written all the same.
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-E", 20), -5)));
  EXPECT_TRUE(Showed("ERROR, REORDER FILE CORRUPT. May require rebuild  448-03"));
  // The line above names the command that rebuilds REORDER.
  EXPECT_TRUE(Showed("To rebuild them: stockhand-db rebuild REORDER  (see man stockhand-db)"));
  EXPECT_TRUE(PartAt(ref).OnReorderList);
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 14);
}

// REORDER refusing a change: the operator is told, and the flag keeps telling what REORDER
// holds. An entry that could not be made leaves the part unlisted; one that could not be removed
// (the lock refused, or its key taken away by another station the moment the lock was taken)
// leaves it listed.
TEST_F(StockUpdateTest, AReorderChangeThatFailsIsSaidAndTheFlagFollowsTheFile) {
  using testing::LockSeam;
  LockSeam::Install(shell_);
  const int32_t ref = AddPart("1-F", "FAILING", 12, 10);
  // Only REORDER's lock is refused. PARTS can still be locked and rewritten, which is why Post
  // returns true and the quantity moves to 9.
  LockSeam::refuse = files_.reorder;
  Keys("  ");  // the lock rule's message, then this one's
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-F", 20), 3)));
  EXPECT_TRUE(Showed("REORDER FILE not updated correctly!! CALL KVX "));
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 9);
  EXPECT_FALSE(PartAt(ref).OnReorderList);
  EXPECT_EQ(ReorderEntries(), 0);

  LockSeam::refuse = nullptr;
  // The part is still unlisted and 9 - 1 = 8 is still at or below 10, so this sale makes the entry
  // that the refused one could not. The rule compares level and flag and does not need the moment
  // of crossing.
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-F", 20), 1)));  // 8: listed now
  ASSERT_TRUE(PartAt(ref).OnReorderList);
  LockSeam::refuse = files_.reorder;
  Keys("  ");
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-F", 20), -5)));  // 13: above the level
  EXPECT_TRUE(Showed("REORDER FILE Error 445-99, call KVX!! "));
  EXPECT_TRUE(PartAt(ref).OnReorderList);
  EXPECT_EQ(ReorderEntries(), 1);

  LockSeam::refuse = nullptr;
  int32_t entry = 0;
  ASSERT_TRUE(store_.FindReorderEntry("1-F", entry));
  LockSeam::on = files_.reorder;
  // Runs when REORDER's lock is taken and deletes the key, so the removal finds its entry gone.
  // The record number is looked up beforehand because RemoveKey needs it.
  LockSeam::then = [this, entry] {
    RemoveKey(files_.reorder, kReorderKey, entry, MakeKey("1-F", kPartNumberKeyWidth));
  };
  Keys(" ");
  ASSERT_TRUE(Post(AddLine(ref, MakeKey("1-F", 20), -1)));  // 14
  shell_.engine = DefaultEngineCalls();
  EXPECT_TRUE(Showed(" ERROR in Reorder file, Call KVX immediately -code=240"));
  EXPECT_TRUE(Showed("error deleteing reorder file with dnetrec"));
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 14);
  EXPECT_TRUE(PartAt(ref).OnReorderList);
}

TEST_F(StockUpdateTest, ARefusedPartsLockLeavesTheRecordAsItWas) {
  const int32_t ref = AddPart("1-L", "LOCKED", 8);
  // The lock call does nothing and the error call reports a refusal each time, so LockWithRetry
  // uses up its 1001 attempts. It reads only engine_error, so engine_ok need not be replaced.
  shell_.engine.lock_file = [](KeyedFile*) {};
  shell_.engine.engine_error = [] { return int16_t{kIsamLockRefused}; };
  Key(CharKey(' '));  // the lock rule's own message
  Key(CharKey(' '));  // this function's
  EXPECT_FALSE(Post(AddLine(ref, MakeKey("1-L", 20), 2)));
  shell_.engine = DefaultEngineCalls();
  EXPECT_TRUE(Showed("ERROR- the file has been locked by another user, ABORTING "));
  EXPECT_TRUE(Showed("ERROR IN INVENTORY FILE!! Call KVX 9938-33 "));
  EXPECT_EQ(PartAt(ref).QuantityAvailable, 8);
}

TEST_F(StockUpdateTest, StockAlertShowsTheThirtyDayTotalAboveTheThreshold) {
  struct Case {
    int16_t threshold, sold;
    const char* row12;  // "" no alert
  };
  // The alert needs more than the threshold: 6 against 5 shows it, 5 against 5 does not.
  // Thresholds 0 and -1 show none even with 9 sold.
  const Case cases[] = {{5, 6, " STOCK ALERT! 6 sold"}, {5, 5, ""}, {0, 9, ""}, {-1, 9, ""}};
  for (const Case& c : cases) {
    PartRecord p;
    p.StockItemFlag = c.threshold;
    p.HistorySlot = 1;
    p.HistorySold[0] = c.sold;
    // The x's stand for an older alert. Without them the blank expectation would pass even if
    // ShowStockAlert wrote nothing.
    console_.WriteAt(12, 50, "xxxxxxxxxxxxxxxxxxxxxxx", 0x07);
    ShowStockAlert(shell_, p);
    if (*c.row12) {
      // The text is 20 characters long and the three blanks fill it to 23, so no x may remain
      // behind a short alert.
      EXPECT_EQ(Text(12, 50, 23), std::string(c.row12) + "   ");
      EXPECT_EQ(Text(13, 50, 26), "  within the last 30 days.");
      EXPECT_EQ(Attr(12, 50), 0xF0);
    } else {
      EXPECT_EQ(Text(12, 50, 23), std::string(23, ' ')) << c.threshold << "/" << c.sold;
      EXPECT_EQ(Attr(12, 50), 0x0F);
    }
  }
}

}  // namespace
}  // namespace stockhand
