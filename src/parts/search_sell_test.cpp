// Search and sell on a headless counter over real PARTS and REORDER files: finding parts by
// number, partial number and description, special orders, the options prompt, the bill's limit
// and the held-bill file.
#include "parts/search_sell.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "decimal/decimal_values.h"
#include "parts/parts_browse.h"
#include "sales/counter_fixture.h"
#include "sales/held_bill_file.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

using testing::CounterFixture;

class SearchSellTest : public CounterFixture, public ::testing::Test {
 protected:
  SearchSellTest() {
    RegisterBrowseKeys(setup_);
    ChooseColourScheme(shell_);
    misc_.ClassName[0] = "ENGINE";
    misc_.ClassName[1] = "BODY";
    filter_ = AddPart("1-OF12", "OIL FILTER", 12, 10, 5);
    PartRecord p = PartAt(filter_);
    p.RetailPrice = DecimalOf(10);
    p.WholesalePrice = DecimalOf(8);
    p.HistorySold[0] = 6;  // six sold today already: above the alert threshold of 5
    EXPECT_EQ(store_.RewritePart(filter_, p), StoreResult::kOk);
    pad_ = AddPart("1-BP", "BRAKE PAD", 30);
    AddPart("2-MIR", "MIRROR", 3);
  }
  void Sell() {
    SaleCounter counter{shell_, store_, setup_, misc_, bill_, today_, HeldPath()};
    SearchAndSell(counter);
  }
  std::string HeldPath() const { return dir_.Path("HELDBILL.001"); }
  void End() { Ext(kScanEnd); }
  void ClearField() { Key(CharKey(CtrlKey('Y'))); }

  IndexBrowserSetup setup_;
  int32_t filter_ = 0;
  int32_t pad_ = 0;
};

TEST_F(SearchSellTest, AFullNumberShowsThePartAndSellsItOntoTheHeldBill) {
  Keys("1-OF12\r3\r");
  ClearField();
  Keys("R\r10");
  End();
  Keys("P");
  Sell();
  ASSERT_EQ(bill_.LineCount, 1);
  const BillLine& line = bill_.line(1);
  EXPECT_EQ(line.LinePartNumber, MakeKey("1-OF12", 20));
  EXPECT_EQ(line.LineDescription, MakeKey("OIL FILTER", 30));
  EXPECT_EQ(line.LineQuantity, 3);
  EXPECT_EQ(FormatDecimal(line.LinePrice, 0, 2), "10.00");
  EXPECT_EQ(FormatDecimal(line.LineDiscount, 0, 1), "10.0");
  EXPECT_EQ(line.LineRecordNumber, filter_);
  // Posted at once: quantity, today's ring slot, the reorder entry.
  const PartRecord p = PartAt(filter_);
  EXPECT_EQ(p.QuantityAvailable, 9);
  EXPECT_EQ(p.HistorySold[0], 9);
  EXPECT_TRUE(p.OnReorderList);
  EXPECT_EQ(ReorderEntries(), 1);
  // The discount typed for the sale is not written back to the part.
  EXPECT_TRUE(DecimalIsZero(p.DiscountPercent));
  // The held bill is on disk with the line.
  Bill back;
  ASSERT_EQ(LoadHeldBill(HeldPath(), back), HeldBillLoad::kLoaded);
  EXPECT_EQ(back.LineCount, 1);
  EXPECT_EQ(back.line(1).LinePartNumber, line.LinePartNumber);
}

TEST_F(SearchSellTest, TheFoundPartShowsItsReorderMarkerAndStockAlert) {
  // Sell down to the level first so that the marker is due.
  PartRecord p = PartAt(filter_);
  p.QuantityAvailable = 10;
  ASSERT_EQ(store_.RewritePart(filter_, p), StoreResult::kOk);
  Keys("1-OF12\r");
  Key(CharKey(kKeyEsc));  // drops the part
  Key(CharKey(kKeyEsc));  // leaves
  Sell();
  EXPECT_EQ(bill_.LineCount, 0);
  // While the quantity was asked for: the marker at row 8, column 27 and the alert.
  EXPECT_TRUE(backend_.ShowedAt(8, 27, "<-!", 0xDE));
  EXPECT_TRUE(backend_.ShowedAt(12, 50, " STOCK ALERT! 6 sold", 0xF0));
  EXPECT_TRUE(backend_.ShowedAt(13, 50, "  within the last 30 days.", 0xF0));
}

TEST_F(SearchSellTest, APartAboveItsLevelShowsNoMarker) {
  Keys("1-BP\r");
  Key(CharKey(kKeyEsc));
  Key(CharKey(kKeyEsc));
  Sell();
  EXPECT_FALSE(backend_.ShowedAt(8, 27, "<-!", 0xDE));
  EXPECT_TRUE(backend_.ShowedAt(8, 27, "   ", 0x0F));
  EXPECT_FALSE(backend_.ShowedAt(12, 50, " STOCK ALERT!", 0xF0));
}

TEST_F(SearchSellTest, APartialNumberOpensTheBrowseLimitedToItsStart) {
  Keys("1-\r");
  Ext(kScanDown);  // 1-BP, 1-OF12: the second
  End();           // picked: on to the quantity
  Keys("2\r");
  ClearField();
  Keys("W");
  End();
  Keys("p");
  Sell();
  ASSERT_EQ(bill_.LineCount, 1);
  EXPECT_EQ(bill_.line(1).LinePartNumber, MakeKey("1-OF12", 20));
  EXPECT_EQ(FormatDecimal(bill_.line(1).LinePrice, 0, 2), "8.00");
  EXPECT_EQ(PartAt(filter_).QuantityAvailable, 10);
}

TEST_F(SearchSellTest, ADescriptionSearchWithTheNumberLeftEmpty) {
  Keys("\rBRA");
  End();  // leaves the description: the browse on key 2 at "BRA"
  End();  // picks BRAKE PAD
  Keys("4\r");
  ClearField();
  Keys("2.50");
  End();
  Keys("P");
  Sell();
  ASSERT_EQ(bill_.LineCount, 1);
  EXPECT_EQ(bill_.line(1).LineDescription, MakeKey("BRAKE PAD", 30));
  EXPECT_EQ(PartAt(pad_).QuantityAvailable, 26);
}

TEST_F(SearchSellTest, ASpecialOrderNeedsOnlyAQuantityAndTakesNoStock) {
  Keys("1-\r");
  Keys("s");
  Keys("CUSTOM HOSE 3M LONG\r");
  Keys("1\r");
  ClearField();
  Keys("19.95");
  End();
  Keys("P");
  Sell();
  ASSERT_EQ(bill_.LineCount, 1);
  const BillLine& line = bill_.line(1);
  EXPECT_TRUE(line.LineSpecialOrder);
  EXPECT_EQ(line.LineDescription, MakeKey("CUSTOM HOSE 3M LONG", 30));
  EXPECT_EQ(line.LinePartNumber, MakeKey("1-", 20));
  EXPECT_TRUE(Showed("****>>> SPECIAL ORDER ITEM  <<<****"));
  EXPECT_TRUE(Showed("Enter Part Description- CUSTOM HOSE 3M LONG"));
  EXPECT_EQ(PartAt(filter_).QuantityAvailable, 12);
  EXPECT_EQ(PartAt(pad_).QuantityAvailable, 30);
}

TEST_F(SearchSellTest, AReturnedPartRaisesTheStock) {
  Keys("1-BP\r-1\r");
  ClearField();
  Keys("5");
  End();
  Keys("P");
  Sell();
  EXPECT_EQ(PartAt(pad_).QuantityAvailable, 31);
  EXPECT_EQ(bill_.line(1).LineQuantity, -1);
}

TEST_F(SearchSellTest, OptionsPromptRefusesWrongKeysAndMoreOpensANewForm) {
  Keys("1-BP\r1");
  End();
  Ext(kScanUp);  // refused
  Keys("x");     // refused
  Keys("m");     // more: a new form
  Keys("1-BP\r2");
  End();
  Keys("C");     // dropped
  Key(CharKey(kKeyEsc));
  Sell();
  EXPECT_TRUE(Showed("You may not use arrow or function keys now. Enter E,M or C only. Try again"));
  EXPECT_TRUE(Showed("You must enter an M, P or C only. Please try again"));
  EXPECT_TRUE(Showed("OPTIONS- Push: \"M\"=More Parts, \"C\"=Cancel This Part, \"P\"=Process Parts"));
  ASSERT_EQ(bill_.LineCount, 1);
  EXPECT_EQ(PartAt(pad_).QuantityAvailable, 29);
  EXPECT_EQ(Text(2, 66, 1), "2");  // the second form showed the next line number
}

TEST_F(SearchSellTest, AnUnknownNumberBeepsAndStaysOnTheNumber) {
  Keys("3-NOPE\r");
  Key(CharKey(CtrlKey('Y')));
  Keys("1-BP\r1");
  End();
  Keys("P");
  Sell();
  EXPECT_GE(backend_.bells().size(), 1u);
  ASSERT_EQ(bill_.LineCount, 1);
  EXPECT_EQ(bill_.line(1).LinePartNumber, MakeKey("1-BP", 20));
}

TEST_F(SearchSellTest, FinishingWithAZeroQuantityKeepsTheFormOpen) {
  Keys("1-BP\r");
  End();  // quantity 0
  Keys("2");
  End();
  Keys("P");
  Sell();
  EXPECT_TRUE(Showed("ERROR, you entered a quantity of zero, please try again or ESC."));
  EXPECT_EQ(bill_.line(1).LineQuantity, 2);
}

TEST_F(SearchSellTest, AFullBillRefusesTheNextLineWithoutTakingItsStock) {
  BillLine filler;
  filler.LinePartNumber = "9-";
  filler.LineSpecialOrder = true;
  for (int i = 0; i < 95; ++i) AppendBillLine(bill_, filler);
  // Lines 96..100 with M warn; the 101st is refused and not posted.
  for (int i = 0; i < 6; ++i) {
    Keys("1-BP\r1");
    End();
    Keys("M");
  }
  Key(CharKey(kKeyEsc));
  Sell();
  EXPECT_EQ(bill_.LineCount, 100);
  EXPECT_EQ(bill_.line(100).LinePartNumber, MakeKey("1-BP", 20));
  EXPECT_EQ(bill_.line(95).LinePartNumber, MakeKey("9-", 20));
  EXPECT_EQ(PartAt(pad_).QuantityAvailable, 25);  // five posted, the sixth refused
  EXPECT_TRUE(Showed("WARNING you may not add more than 100 items per bill"));
  Bill back;
  ASSERT_EQ(LoadHeldBill(HeldPath(), back), HeldBillLoad::kLoaded);
  EXPECT_EQ(back.LineCount, 100);
}

TEST_F(SearchSellTest, ProcessDoesNotWarnBeforeTheBillIsFull) {
  BillLine filler;
  filler.LineSpecialOrder = true;
  for (int i = 0; i < 96; ++i) AppendBillLine(bill_, filler);
  Keys("1-BP\r1");
  End();
  Keys("P");
  Sell();
  EXPECT_EQ(bill_.LineCount, 97);
  EXPECT_FALSE(Showed("WARNING you may not add more than 100 items per bill"));
}

}  // namespace
}  // namespace stockhand
