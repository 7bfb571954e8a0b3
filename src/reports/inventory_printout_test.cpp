/*
 * Checks the class listing by its printed lines: which parts appear, in what order, and what the
 * total comes to. Tests fill the store, queue the class digit and any message keys, then make one
 * call. The system records matter because the walk begins by looking up the class's own, and a
 * missing one brings up a message that takes a key.
 */
#include "reports/inventory_printout.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"
#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

// The amount is padded to nine columns, so 0.00 has five spaces before it.
constexpr char kNoHeadingTotal[] = "-----------------    Total=$     0.00";

class InventoryPrintoutTest : public ReportsFixture {
 protected:
  void SeedSystemRecords() {
    for (int digit = 1; digit <= 9; ++digit) AddPart(std::to_string(digit) + "-", "SYS", 0);
  }
  // The record is read back, given its cost and rewritten. A failed assertion leaves only this
  // helper, not the calling test.
  void AddCosted(std::string number, int16_t quantity, const char* cost) {
    int32_t ref = AddPart(number, "PART " + number, quantity);
    PartRecord p = PartAt(ref);
    p.CostPrice = ParseDecimal(cost).value;
    ASSERT_EQ(store_.RewritePart(ref, p), StoreResult::kOk);
  }
};

TEST_F(InventoryPrintoutTest, ListsOneClassInNumberOrderWithTheValueOfItsStock) {
  SeedSystemRecords();
  // 1-B is added before 1-A, so the order on paper has to come from the index.
  AddCosted("1-B", 3, "12.50");   // adds 37.50
  AddCosted("1-A", 2, "1.25");    // adds 2.50
  AddCosted("1-C", 0, "99.00");   // listed, adds nothing
  AddCosted("1-D", -4, "99.00");  // listed, adds nothing
  AddCosted("2-A", 5, "1.00");    // another class
  Keys("1");
  InventoryPrintout(report_);
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 5u + 4u + 1u);
  EXPECT_EQ(lines[0], "  INVENTORY PRINT-OUT  ******* BRAKES *******");
  EXPECT_EQ(lines[1], "  Current Inventory");
  EXPECT_EQ(lines[5].substr(0, 5), "1-A  ");
  EXPECT_EQ(lines[6].substr(0, 5), "1-B  ");
  EXPECT_EQ(lines[7].substr(0, 5), "1-C  ");
  EXPECT_EQ(lines[8].substr(0, 5), "1-D  ");
  // 37.50 + 2.50 = 40.00.
  EXPECT_EQ(lines[9], "-----------------    Total=$    40.00");
  EXPECT_EQ(Text(12, 5, 18), "Printing Inventory");
  EXPECT_EQ(Attr(12, 5), 0x8F);
}

TEST_F(InventoryPrintoutTest, AClassWithoutPartsPrintsOnlyItsTotal) {
  SeedSystemRecords();
  AddCosted("2-A", 5, "1.00");
  Keys("3");
  InventoryPrintout(report_);
  // The heading comes out with the first part line, so a class without parts gives the total line
  // alone.
  EXPECT_EQ(printer_.bytes(), std::string(kNoHeadingTotal) + "\r\n");
}

TEST_F(InventoryPrintoutTest, AMissingSystemRecordIsReportedAndTheClassStillPrints) {
  AddCosted("1-A", 1, "2.00");
  // Gives the walk a key of another class to stop at.
  AddCosted("2-A", 5, "1.00");
  Keys("1x");  // the class, then the key for the message
  InventoryPrintout(report_);
  EXPECT_TRUE(Showed("ERROR in index file reconstruction required, consult manual or KVX "));
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[5].substr(0, 4), "1-A ");
  EXPECT_EQ(lines[6], "-----------------    Total=$     2.00");
}

TEST_F(InventoryPrintoutTest, EscStopsAfterThePartBeingPrintedAndTheTotalStillFollows) {
  SeedSystemRecords();
  AddCosted("1-A", 1, "1.00");
  AddCosted("1-B", 1, "2.00");
  AddCosted("1-C", 1, "4.00");
  Keys("1");
  // Esc is waiting from the moment the class is chosen: the walk sees it after the first part.
  backend_.PressAt(clock_.NowMs(), CharKey(kKeyEsc));
  InventoryPrintout(report_);
  std::vector<std::string> lines = PrintedLines();
  ASSERT_EQ(lines.size(), 7u);
  // The poll comes after a part's value is added and its line printed, so 1-A counts in full and
  // the later parts not at all.
  EXPECT_EQ(lines[6], "-----------------    Total=$     1.00");
}

TEST_F(InventoryPrintoutTest, CancellingTheSelectionPrintsNothing) {
  SeedSystemRecords();
  AddCosted("1-A", 1, "1.00");
  Key(CharKey(kKeyEsc));
  InventoryPrintout(report_);
  EXPECT_EQ(printer_.bytes(), "");
}

TEST_F(InventoryPrintoutTest, APrinterSwitchedOffCostsAMessageALineAndOneAfterTheTotal) {
  SeedSystemRecords();
  AddCosted("1-A", 1, "1.00");
  AddCosted("1-B", 1, "2.00");
  printer_.SetRefusing(true);
  Keys("1");
  Keys("abc");  // two part lines and the total line
  InventoryPrintout(report_);
  // Fewer messages than expected would leave some of the three keys in the queue.
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_EQ(printer_.bytes(), "");
}

}  // namespace
}  // namespace stockhand::testing
