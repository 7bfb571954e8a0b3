/*
 * Drives the held bill's notice, printing and dropping with a headless screen, a fake printer and
 * a held file in a temporary directory. Keys are queued before the call that reads them;
 * afterwards a test compares what was shown or printed with the state of the bill and its file.
 * The last two tests call ReceiptHeaderScreen directly with a header of their own.
 */
#include "sales/held_bills.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "decimal/decimal_values.h"
#include "kit/fake_printer.h"
#include "kit/strings.h"
#include "sales/held_bill_file.h"
#include "sales/receipt_header_screen.h"
#include "shell/prompts.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

class HeldBillsTest : public ShellFixture, public ::testing::Test {
 protected:
  // The tax rate of 5 percent enters the total that the printing test expects.
  HeldBillsTest() {
    ChooseColourScheme(shell_);
    misc_.CompanyName = "ACME PARTS";
    misc_.PaperWidth = 40;
    misc_.SalesTaxRate = ParseDecimal("5").value;
  }

  // Puts one line in the bill and in its file, so both must be cleared later. A failed ASSERT here
  // leaves only this helper, not the test that called it.
  void HoldOneLine() {
    BillLine line;
    line.LinePartNumber = "1-FILTER";
    line.LineDescription = "OIL FILTER";
    line.LineQuantity = 2;
    line.LinePrice = ParseDecimal("9.99").value;
    ASSERT_TRUE(AppendBillLine(bill_, line));
    ASSERT_TRUE(HoldBill(desk_.held_bill_file, bill_));
  }
  bool HeldFileExists() const { return access(desk_.held_bill_file.c_str(), F_OK) == 0; }
  void PressEnd() { h_.Press(ExtendedKey(kScanEnd)); }

  TestDir dir_;
  FakePrinter printer_;
  PrinterStream stream_{&printer_};
  MiscConstants misc_;
  Bill bill_;
  // Holds references to the members above and takes its path from dir_, so it must be declared
  // after them.
  HeldBillDesk desk_{shell_, bill_, stream_, misc_, CalendarDate{12, 20, 2026},
                     dir_.Path("HELDBILL.001")};
};

TEST_F(HeldBillsTest, NoticeShowsOnlyWhileABillIsHeld) {
  // Starts from another colour, so that 0x0F, white (15) on black (0), can only come from the
  // notice call.
  h_.console().TextColor(3);
  BillsWaitingNotice(shell_, bill_);
  EXPECT_EQ(h_.RowText(6), std::string(80, ' '));
  EXPECT_EQ(h_.console().text_attr(), 0x0F);
  HoldOneLine();
  BillsWaitingNotice(shell_, bill_);
  EXPECT_EQ(h_.Text(6, 1, 52), "              Bills waiting to print                ");
  EXPECT_EQ(h_.Text(7, 1, 52), "  Push F5 to print statement or push F8 to delete   ");
  EXPECT_EQ(h_.Attr(6, 1), 0xF0);
  EXPECT_EQ(h_.Attr(6, 52), 0xF0);
  EXPECT_EQ(h_.Attr(7, 1), 0x70);
  EXPECT_EQ(h_.Attr(7, 52), 0x70);
  EXPECT_EQ(h_.Attr(6, 53), 0x07) << "nothing past the notice";
  EXPECT_EQ(h_.console().text_attr(), 0x0F);
}

TEST_F(HeldBillsTest, F5WithoutABillSaysSo) {
  PrintHeldBill(desk_);
  EXPECT_EQ(ShownText(25, 1, 16), "No bills on file");
  EXPECT_EQ(printer_.writes(), 0);
}

TEST_F(HeldBillsTest, F5PrintsTheReceiptThenEmptiesTheBillAndRemovesItsFile) {
  HoldOneLine();
  // The name field opens with CASH in it; Ctrl-Y empties it before BOB is typed, and End then
  // finishes the screen with the other defaults kept.
  h_.Press(CharKey(CtrlKey('Y')));
  h_.Type("BOB");
  PressEnd();
  // Queued for time 1000, so the answer arrives while the question after the receipt is counting
  // down.
  h_.PressAt(1000, CharKey('Y'));
  PrintHeldBill(desk_);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_NE(printer_.bytes().find("\r\nName: BOB   "), std::string::npos);
  EXPECT_NE(printer_.bytes().find("   2   1-FILTER "), std::string::npos);
  // 2 * 9.99 = 19.98; 5 percent tax is 0.999, rounded to 1.00, which makes 20.98. The header's
  // default Taxable "Y" is what brings the tax in.
  EXPECT_NE(printer_.bytes().find("Total:       20.98\r\n"), std::string::npos);
  EXPECT_EQ(bill_.LineCount, 0);
  EXPECT_EQ(bill_.header.CustomerName, "");
  EXPECT_FALSE(HeldFileExists());
  EXPECT_EQ(h_.now(), 1020) << "the countdown ended on the answer";
}

TEST_F(HeldBillsTest, EscOnTheHeaderScreenPrintsNothingAndKeepsTheBillHeld) {
  HoldOneLine();
  h_.Press(CharKey(kKeyEsc));
  PrintHeldBill(desk_);
  EXPECT_EQ(printer_.writes(), 0);
  EXPECT_EQ(bill_.LineCount, 1);
  EXPECT_TRUE(HeldFileExists());
  // The notice depends only on the line count, so it still shows after Esc.
  BillsWaitingNotice(shell_, bill_);
  EXPECT_EQ(h_.Text(6, 15, 22), "Bills waiting to print");
  // F8 still drops it.
  DropHeldBill(desk_);
  EXPECT_EQ(bill_.LineCount, 0);
  EXPECT_FALSE(HeldFileExists());
}

TEST_F(HeldBillsTest, F8DropsWithoutAWordAndWithNoBillDoesNothingVisible) {
  // The whole screen is saved, so a message or a changed colour anywhere would show in the
  // comparisons.
  const ScreenImage before = h_.console().SaveScreen();
  DropHeldBill(desk_);
  EXPECT_EQ(h_.console().SaveScreen(), before);
  HoldOneLine();
  DropHeldBill(desk_);
  EXPECT_EQ(bill_.LineCount, 0);
  EXPECT_FALSE(HeldFileExists());
  EXPECT_EQ(h_.console().SaveScreen(), before);
  EXPECT_EQ(printer_.writes(), 0);
}

TEST_F(HeldBillsTest, AHeldBillFileThatCannotBeRemovedIsReported) {
  HoldOneLine();
  // A folder in the file's place cannot be unlinked.
  desk_.held_bill_file = dir_.Path("STUCK");
  std::filesystem::create_directory(desk_.held_bill_file);
  // The file inside keeps the directory from being empty. unlink fails with an error other than
  // "no such file", so the removal is reported.
  std::ofstream(desk_.held_bill_file + "/x") << "x";
  // Answers the message, which waits for a key; keys_left below proves that it was read.
  h_.Type(" ");
  DropHeldBill(desk_);
  EXPECT_EQ(bill_.LineCount, 0);
  // The message has 63 characters; the 64th column read is the blank after it.
  EXPECT_EQ(ShownText(25, 1, 64), kHeldBillFileNotRemoved + std::string(" "));
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

TEST_F(HeldBillsTest, HeaderScreenLayoutAndDefaults) {
  BillHeader header;
  // Filled beforehand to prove that the screen starts from its own defaults, even when it is left
  // with Esc.
  header.CustomerName = "EARLIER";
  header.Terms = "NET 10";
  h_.Press(CharKey(kKeyEsc));
  bool escaped = false;
  ReceiptHeaderScreen(shell_, header, escaped);
  EXPECT_TRUE(escaped);
  EXPECT_EQ(ShownText(1, 17, 49), kReceiptScreenTitle);
  EXPECT_EQ(ShownAttr(1, 1), 0x5F);
  EXPECT_EQ(ShownText(2, 32, 18), kReceiptScreenSubtitle);
  struct Place {
    int row, col;
    std::string text;
  };
  // Each text is compared from its first column for its own length. The name field's brackets
  // stand at columns 29 and 50, around 20 characters.
  const Place places[] = {
      {4, 10, "Customer Name:  "},
      {4, 29, "[CASH                ]"},
      {5, 10, "Customer Address:  "},
      {5, 29, "[" + std::string(30, ' ') + "]"},
      {7, 10, "Cash:  [X]"},
      // The fields start before the prompts' trailing blanks end: the brackets cover them.
      {7, 25, "Paid:[ ]"},
      {7, 40, "Charge:[ ]"},
      {7, 55, "Rtnd:[ ]"},
      {9, 10, "Sales Person:"},
      {9, 29, "[" + std::string(20, ' ') + "]"},
      {11, 10, "Terms:"},
      {13, 10, "Taxable?"},
      {13, 29, "[Y]"},
  };
  for (const Place& p : places)
    EXPECT_EQ(ShownText(p.row, p.col, static_cast<int>(p.text.size())), p.text) << p.text;
  EXPECT_EQ(ShownAttr(4, 10), 15);
  EXPECT_EQ(ShownAttr(4, 29), 0x17);
  EXPECT_EQ(ShownAttr(4, 30), 0x3E) << "the name field is being edited";
  EXPECT_EQ(ShownAttr(5, 30), 0x1F);
  // Nothing of the earlier header is kept.
  EXPECT_EQ(header.CustomerName, "CASH");
  EXPECT_EQ(header.CashMark, "X");
  EXPECT_EQ(header.Taxable, "Y");
  EXPECT_EQ(header.Terms, "");
}

TEST_F(HeldBillsTest, HeaderScreenFillsEveryField) {
  const PcKey clear = CharKey(CtrlKey('Y'));
  const PcKey next = CharKey(kKeyEnter);
  h_.Press(clear);
  h_.Type("BOB SMITH");
  h_.Press(next);
  // 87 characters: the field takes 80 in its 30 columns.
  const std::string address =
      "12 ELM ST, UNIT 4, BACK OF THE YARD BEHIND THE OLD MILL, "
      "SPRINGFIELD IL 62701 USA 12345";
  h_.Type(address);
  h_.Press(next);
  // The cash mark starts as X, so it has to be cleared to come back empty.
  h_.Press(clear);  // no cash mark
  h_.Press(next);
  h_.Type("p");
  h_.Press(next);
  // Enter on the untouched Charge field passes it by and leaves it empty, so the "r" below lands
  // in the Rtnd field.
  h_.Press(next);
  h_.Type("r");
  h_.Press(next);
  h_.Type("ANN");
  h_.Press(next);
  h_.Type("NET 30");
  h_.Press(next);
  h_.Type("y");  // typed over the "Y": lower case, so no tax
  PressEnd();
  BillHeader header;
  // Starts as true, so the screen itself must set it to false when it is finished with End.
  bool escaped = true;
  ReceiptHeaderScreen(shell_, header, escaped);
  EXPECT_FALSE(escaped);
  EXPECT_EQ(header.CustomerName, "BOB SMITH");
  EXPECT_EQ(header.CustomerAddress, address.substr(0, 80));
  EXPECT_EQ(header.CashMark, "");
  EXPECT_EQ(header.PaidMark, "p");
  EXPECT_EQ(header.ChargeMark, "");
  // No key above fills this mark: the mark fields visited are Cash, Paid, Charge and Rtnd.
  EXPECT_EQ(header.ReceivedMark, "");
  EXPECT_EQ(header.ReturnedMark, "r");
  EXPECT_EQ(header.SalesPerson, "ANN");
  EXPECT_EQ(header.Terms, "NET 30");
  EXPECT_EQ(header.Taxable, "y");
}

}  // namespace
}  // namespace stockhand
