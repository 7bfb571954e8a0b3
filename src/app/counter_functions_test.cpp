// The sale functions in the program: a bill sold at the counter survives the end of the run in
// its file, comes back at the next start with the menu's notice, and F8 drops it with the file.
#include "app/counter_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_fixture.h"
#include "app/main_menu.h"
#include "app/startup.h"
#include "sales/held_bill_file.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;

class CounterFunctionsTest : public AppFixture, public ::testing::Test {
 protected:
  CounterFunctionsTest() {
    // The fixture notes its own search function; the real one stands here.
    ctx_.slots.search_and_sell = nullptr;
    InstallCounterFunctions(ctx_);
  }
  // Start-up in the data directory; the two questions of a new store answered Y.
  void Start(bool new_store) {
    StartUnits(ctx_);
    if (new_store) h_.Type("yy");
    h_.Type(" ");  // CLASS.KVX missing
    ASSERT_TRUE(OpenData(ctx_));
  }
  Bill OneLine() {
    Bill b;
    BillLine l;
    l.LinePartNumber = "1-";
    l.LineDescription = "KEPT";
    l.LineQuantity = 2;
    l.LineSpecialOrder = true;
    AppendBillLine(b, l);
    return b;
  }
};

TEST_F(CounterFunctionsTest, AHeldBillComesBackAtStartUpWithTheNoticeAndF8DropsIt) {
  const std::string path = dir_.Path("HELDBILL.001");
  ASSERT_TRUE(HoldBill(path, OneLine()));
  Start(true);
  ASSERT_EQ(ctx_.bill.LineCount, 1);
  EXPECT_EQ(ctx_.bill.line(1).LineDescription.substr(0, 4), "KEPT");
  h_.Press(ExtendedKey(kScanF8));
  MainMenu(ctx_);
  EXPECT_EQ(ShownText(6, 1, 52), "              Bills waiting to print                ");
  EXPECT_EQ(ShownAttr(6, 15), 0xF0);
  // The menu box (from column 23) stands over the rest of row 7.
  EXPECT_EQ(ShownText(7, 1, 22), "  Push F5 to print sta");
  EXPECT_EQ(ShownAttr(7, 3), 0x70);
  EXPECT_EQ(ctx_.bill.LineCount, 0);
  EXPECT_FALSE(fs::exists(path));
  h_.Press(CharKey('q'));
  MainMenu(ctx_);
  EXPECT_NE(ShownText(6, 15, 22), "Bills waiting to print");
  ShutDown(ctx_);
}

TEST_F(CounterFunctionsTest, ADamagedHeldBillIsReportedAndSetAside) {
  const std::string path = dir_.Path("HELDBILL.001");
  { std::ofstream(path) << "not a bill"; }
  StartUnits(ctx_);
  h_.Type("yy ");
  h_.Type(" ");  // acknowledges the damaged bill
  ASSERT_TRUE(OpenData(ctx_));
  EXPECT_EQ(ctx_.bill.LineCount, 0);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(path + ".BAD"));
  ShutDown(ctx_);
}

TEST_F(CounterFunctionsTest, TheStationNumberNamesTheFile) {
  ctx_.station = 7;
  EXPECT_EQ(HeldBillPath(ctx_), dir_.Path("HELDBILL.007"));
}

}  // namespace
}  // namespace stockhand
