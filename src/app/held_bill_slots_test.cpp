/*
 * Runs F5 and F8 through whole passes of MainMenu, with a bill in the context and in its file and
 * fake printers on both ports. Keys are queued before a pass; the screen, the printed bytes, the
 * line count and the file are checked after it. A pass draws the notice before it reads a key, so
 * a dropped or printed bill leaves the screen only on the next pass.
 */
#include "app/held_bill_slots.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>

#include "app/app_fixture.h"
#include "app/main_menu.h"
#include "decimal/decimal_values.h"
#include "kit/fake_printer.h"
#include "sales/held_bill_file.h"

namespace stockhand {
namespace {

class HeldBillMenuTest : public AppFixture, public ::testing::Test {
 protected:
  HeldBillMenuTest() {
    InstallHeldBillFunctions(ctx_);
    auto fake = std::make_unique<FakePrinter>();
    // Taken before the move, because the port owns the printer afterwards and fake is then null.
    printer_ = fake.get();
    ctx_.printers.SetPort(kLpt1, std::move(fake));
    ctx_.printers.SetPort(kLpt2, std::make_unique<FakePrinter>());
    ctx_.today_date = date_;
    ctx_.misc.PaperWidth = 40;
    BillLine line;
    line.LinePartNumber = "1-FILTER";
    line.LineDescription = "OIL FILTER";
    line.LineQuantity = 2;
    line.LinePrice = ParseDecimal("9.99").value;
    AppendBillLine(ctx_.bill, line);
    // The bill must stand in memory and on disk, since both tests check that each of them is gone.
    HoldBill(HeldFile(), ctx_.bill);
  }
  std::string HeldFile() const { return ctx_.data.HeldBillFile(ctx_.station); }
  bool HeldFileExists() const { return access(HeldFile().c_str(), F_OK) == 0; }

  FakePrinter* printer_;
};

TEST_F(HeldBillMenuTest, F5PrintsAndTheNoticeGoes) {
  h_.Press(ExtendedKey(kScanF5));
  h_.Press(ExtendedKey(kScanEnd));  // the header as it comes
  h_.PressAt(500, CharKey('y'));
  MainMenu(ctx_);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_NE(printer_->bytes().find("   2   1-FILTER "), std::string::npos);
  EXPECT_EQ(ctx_.bill.LineCount, 0);
  EXPECT_FALSE(HeldFileExists());
  h_.Press(ExtendedKey(kScanF5));
  MainMenu(ctx_);
  EXPECT_EQ(ShownText(6, 1, 52), std::string(52, ' '));
  EXPECT_EQ(ShownText(25, 1, 16), "No bills on file");
}

TEST_F(HeldBillMenuTest, EscAtTheHeaderKeepsTheNoticeAndF8DropsTheBill) {
  h_.Press(ExtendedKey(kScanF5));
  h_.Press(CharKey(kKeyEsc));
  MainMenu(ctx_);
  h_.Press(ExtendedKey(kScanF8));
  MainMenu(ctx_);  // shows the notice, then F8
  EXPECT_EQ(ShownText(6, 15, 22), "Bills waiting to print");
  EXPECT_EQ(printer_->writes(), 0);
  EXPECT_EQ(ctx_.bill.LineCount, 0);
  EXPECT_FALSE(HeldFileExists());
  h_.Press(CharKey(kKeyEsc));
  MainMenu(ctx_);
  EXPECT_EQ(ShownText(6, 1, 52), std::string(52, ' '));
}

}  // namespace
}  // namespace stockhand
