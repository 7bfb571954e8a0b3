/*
 * Checks the printed receipt byte for byte, its page lengths, its behaviour when the printer
 * refuses writes, and the reprint question. The fixture holds one store, header and bill; a test
 * changes what it needs, adds bill lines, and compares what Print returns with texts spelled out
 * here. Fake printers record or refuse the writes, and a headless console supplies keys and time,
 * so the countdown runs without real waiting. The recorded bytes pile up in the printer, so a test
 * that prints more than once clears them in between.
 */
#include "sales/receipt.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "decimal/decimal_values.h"
#include "kit/fake_printer.h"
#include "kit/strings.h"
#include "shell/printer_checks.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

const std::string kCrLf = "\r\n";

Decimal Dec(const char* text) {
  return ParseDecimal(text).value;
}

// Pads number and description to 20 and 30 characters, which the receipt relies on for its columns
// because it prints both as stored.
BillLine Line(const char* number, const char* description, int16_t quantity, const char* price,
              const char* discount = "0") {
  BillLine l;
  l.LinePartNumber = PadRight(number, 20);
  l.LineDescription = PadRight(description, 30);
  l.LineQuantity = quantity;
  l.LinePrice = Dec(price);
  l.LineDiscount = Dec(discount);
  return l;
}

// Text after the last CR LF is kept as an extra line with a marker, so a missing line end changes
// both the count and the contents.
std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = bytes.find(kCrLf, start)) != std::string::npos; start = end + 2)
    lines.push_back(bytes.substr(start, end - start));
  if (start != bytes.size()) lines.push_back(bytes.substr(start) + "<no line end>");
  return lines;
}

class ReceiptTest : public ShellFixture, public ::testing::Test {
 protected:
  ReceiptTest() {
    misc_.CompanyName = "ACME PARTS";
    // The empty third address, like the empty second note below, must still take up a line of the
    // heading.
    misc_.CompanyAddress = {"12 MAIN ST", "SUITE 4", ""};
    misc_.CompanyCity = "SPRINGFIELD";
    misc_.CompanyState = "IL";
    misc_.CompanyZip = "62701";
    misc_.CompanyPhone = "555-0100";
    misc_.NotesLine = {"THANK YOU", "", "NO RETURNS AFTER 30 DAYS"};
    misc_.PaperWidth = 40;
    misc_.SalesTaxRate = Dec("5");
    header_.CustomerName = "CASH";
    header_.CashMark = "X";
    // Each mark has its own letter, so marks that change places or columns show up in the
    // comparison.
    header_.PaidMark = "P";
    header_.ChargeMark = "C";
    header_.ReceivedMark = "R";
    header_.ReturnedMark = "T";
    header_.SalesPerson = "JOE";
    header_.Terms = "NET 30";
    header_.Taxable = "Y";
  }

  // ASSERT_TRUE leaves only this helper: a refused line fails the test, but the test body runs on.
  void Add(const BillLine& line) { ASSERT_TRUE(AppendBillLine(bill_, line)); }

  // Returns everything printed since the last ClearBytes, not just this copy.
  std::string Print() {
    ReceiptPrinting p{shell_, stream_, misc_, date_};
    PrintReceiptCopy(p, header_, bill_, bill_.LineCount);
    return printer_.bytes();
  }

  // The heading of the fixture's store and header, as the page must start.
  std::string Heading() const {
    // Written out rather than built with Centre, so a change in the centring is noticed. An odd
    // remainder goes to the right: "SUITE 4" on 40 columns has 16 blanks before it and 17 after.
    // In the name line, 10 blanks fill the name up to 20 characters and 32 lead to the date.
    return std::string("               ACME PARTS               \r\n") +
           "               12 MAIN ST               \r\n" +
           "                SUITE 4                 \r\n" +
           "                                        \r\n" +
           "          SPRINGFIELD IL 62701          \r\n" +
           "                555-0100                \r\n" +
           "\r\n" +
           "               THANK YOU                \r\n" +
           "                                        \r\n" +
           "        NO RETURNS AFTER 30 DAYS        \r\n" +
           "\r\n" +
           "Name: CASH" + std::string(10 + 32, ' ') + "12/20/2026\r\n" +
           "Address:         \r\n" +
           "\r\n" +
           "      CASH  PAID  CHARGE  RECD  RETD      SALES PERSON   TERMS\r\n" +
           "        X     P      C      R     T       JOE  NET 30\r\n" +
           "\r\n" +
           "-QUAN- --------P/N--------- -------PART DESCRIPTION-------  UNIT    TOTAL\r\n";
  }
  static std::string EmptyLines(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += kCrLf;
    return s;
  }
  // The amounts must come in their printed width of 8 characters, as in "   19.98". Four lines and
  // 10 empty ones make the block 14 lines long.
  static std::string Totals(const char* subtotal, const char* tax, const char* total) {
    const std::string indent(55, ' ');
    return indent + "SubTotal: " + subtotal + kCrLf + indent + "Tax:      " + tax + kCrLf + kCrLf +
           indent + "Total:    " + total + kCrLf + EmptyLines(10);
  }

  // Declared before stream_, which is given its address, so it is built first and destroyed last.
  FakePrinter printer_;
  PrinterStream stream_{&printer_};
  MiscConstants misc_;
  CalendarDate date_{12, 20, 2026};
  BillHeader header_;
  Bill bill_;
};

TEST_F(ReceiptTest, OneTaxableLineByteForByte) {
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  const std::string item = "   2   1-FILTER             OIL FILTER                      9.99    19.98";
  // One bill line leaves 16 of the 17 places empty, two printed lines each. The page adds up as 18
  // + 2 + 32 + 14 = 66.
  EXPECT_EQ(Print(), Heading() + item + kCrLf + kCrLf + EmptyLines(2 * 16) +
                         Totals("   19.98", "    1.00", "   20.98"));
  EXPECT_EQ(SplitLines(printer_.bytes()).size(), 66u);
}

TEST_F(ReceiptTest, LineTotalsAreRoundedToCentsBeforeTheyAreAdded) {
  header_.Taxable = "N";
  Add(Line("1-WASHER", "WASHER", 3, "0.33", "10"));  // 0.891
  Add(Line("1-CLIP", "CLIP", 1, "0.67", "50"));      // 0.335, half up
  Add(Line("1-CLIP", "CLIP", 1, "0.67", "50"));
  const std::vector<std::string> lines = SplitLines(Print());
  // Indexes count from 0: the heading takes 0 to 17, so bill lines stand at 18, 20 and 22. The
  // total starts at offset 65, after quantity 4, blanks 3, number 20, blank 1, description 30,
  // price 6 and blank 1.
  EXPECT_EQ(lines[18].substr(65), "    0.89");
  EXPECT_EQ(lines[20].substr(65), "    0.34");
  EXPECT_EQ(lines[22].substr(65), "    0.34");
  // 0.89 + 0.34 + 0.34, not the unrounded 1.561.
  EXPECT_EQ(lines[52], std::string(55, ' ') + "SubTotal:     1.57");
  // The totals block starts at index 52, after 18 heading and 34 item lines; the tax is at 53, an
  // empty line at 54 and the total at 55.
  EXPECT_EQ(lines[55], std::string(55, ' ') + "Total:        1.57");
}

TEST_F(ReceiptTest, TaxOnlyWhenTaxableIsExactlyCapitalY) {
  struct Case {
    const char* taxable;
    const char* tax;
    const char* total;
  };
  // The tax line is printed in every case, with 0.00 when no tax is due, so the total keeps its
  // place.
  const Case cases[] = {{"Y", "    1.00", "   20.98"},
                        {"N", "    0.00", "   19.98"},
                        {"", "    0.00", "   19.98"},
                        {"y", "    0.00", "   19.98"}};
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  for (const Case& c : cases) {
    printer_.ClearBytes();
    header_.Taxable = c.taxable;
    const std::vector<std::string> lines = SplitLines(Print());
    const std::string indent(55, ' ');
    EXPECT_EQ(lines[52], indent + "SubTotal:    19.98") << c.taxable;
    EXPECT_EQ(lines[53], indent + "Tax:      " + c.tax) << c.taxable;
    EXPECT_EQ(lines[55], indent + "Total:    " + c.total) << c.taxable;
  }
}

TEST_F(ReceiptTest, SeventeenLinesFillOnePageAndTheEighteenthStartsASecond) {
  for (int i = 1; i <= 17; ++i) Add(Line("1-BOLT", "BOLT", 1, "1.00"));
  std::vector<std::string> lines = SplitLines(Print());
  ASSERT_EQ(lines.size(), 66u);
  // Index 51 is the empty line under the seventeenth bill line, the last of the item area.
  EXPECT_EQ(lines[18 + 33], "") << "item area ends at line 52";
  EXPECT_EQ(lines[52], std::string(55, ' ') + "SubTotal:    17.00");

  printer_.ClearBytes();
  // The bill still holds its 17 lines, so this one is the eighteenth.
  Add(Line("1-NUT", "NUT", 1, "2.00"));
  const std::string bytes = Print();
  lines = SplitLines(bytes);
  ASSERT_EQ(lines.size(), 132u);
  // Page 1: heading, 17 bill lines, 14 empty lines; page 2 repeats the heading.
  EXPECT_EQ(bytes.substr(0, Heading().size()), Heading());
  for (int i = 52; i < 66; ++i) EXPECT_EQ(lines[i], "") << i;
  // The search starts at 1 because the first page's heading stands at 0 and would be found again.
  const size_t page2 = bytes.find(Heading(), 1);
  ASSERT_NE(page2, std::string::npos);
  EXPECT_EQ(SplitLines(bytes.substr(0, page2)).size(), 66u);
  // Four characters of quantity and three blanks leave three of the part number, enough to tell
  // "1-NUT" from "1-BOLT".
  EXPECT_EQ(lines[66 + 18].substr(0, 10), "   1   1-N");
  // The subtotal covers the whole bill, not the page: 17 x 1.00 + 2.00.
  EXPECT_EQ(lines[66 + 52], std::string(55, ' ') + "SubTotal:    19.00");
}

TEST_F(ReceiptTest, EveryPageIsSixtySixLines) {
  // The counts lie around the page limits: 34 fills two pages exactly, 35 needs a third, and 0
  // still gives a full page with heading and totals.
  for (int count : {0, 1, 16, 34, 35, 100}) {
    bill_ = Bill{};
    printer_.ClearBytes();
    for (int i = 1; i <= count; ++i) Add(Line("1-BOLT", "BOLT", 1, "1.00"));
    // Rounds up to whole pages: 35 lines give 51 / 17 = 3, and 100 give 116 / 17 = 6. No lines
    // would come out as 0 pages, hence the separate case for a single page.
    const int pages = count <= 17 ? 1 : (count + 16) / 17;
    EXPECT_EQ(SplitLines(Print()).size(), static_cast<size_t>(66 * pages)) << count << " lines";
  }
}

TEST_F(ReceiptTest, NameShowsFourteenCharactersAndAnEmptyMarkMovesTheRestLeft) {
  header_.CustomerName = "ABCDEFGHIJKLMNOPQRST";
  header_.PaidMark = "";
  header_.SalesPerson = "SALESPERSON NAME 20";
  header_.Terms = "TERMS OF PAYMENT 20X";
  const std::vector<std::string> lines = SplitLines(Print());
  EXPECT_EQ(lines[11], "Name: ABCDEFGHIJKLMN" + std::string(32, ' ') + "12/20/2026");
  // Cash at column 9, then charge, received and returned one column further left than usual.
  EXPECT_EQ(lines[15], "        X           C      R     T       SALESPERSON NAM  TERMS OF PAYMEN");
}

TEST_F(ReceiptTest, DateWithoutLeadingZerosAndLongTextsPrintedWhole) {
  date_ = CalendarDate{3, 2, 1999};
  misc_.CompanyName = std::string(45, 'W');  // wider than the paper
  header_.CustomerAddress = std::string(80, 'A');
  const std::vector<std::string> lines = SplitLines(Print());
  EXPECT_EQ(lines[0], std::string(45, 'W'));
  // The date starts at offset 52, after the 20 characters of the name and 32 blanks.
  EXPECT_EQ(lines[11].substr(52), "3/2/1999");
  EXPECT_EQ(lines[12], "Address:         " + std::string(80, 'A'));
}

TEST_F(ReceiptTest, NegativeQuantityAndLongQuantity) {
  header_.Taxable = "N";
  Add(Line("1-CORE", "CORE RETURN", -1, "12.50"));
  const std::vector<std::string> lines = SplitLines(Print());
  EXPECT_EQ(lines[18].substr(0, 4), "  -1");
  // Offset 58 is where the price starts. The price keeps its sign and only the total turns
  // negative, so a returned part lowers the subtotal.
  EXPECT_EQ(lines[18].substr(58), " 12.50   -12.50");
  EXPECT_EQ(lines[55], std::string(55, ' ') + "Total:      -12.50");
}

// Where a refused write falls, the rest of its line up to the next check is lost, the operator
// is told once, and the receipt goes on.
TEST_F(ReceiptTest, RefusedWriteMidLineLosesTheRestOfThatLineOnly) {
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  Add(Line("1-BELT", "FAN BELT", 1, "4.50"));
  const std::string clean = Print();
  // The clean run gives the list of single writes, so a case can name the write to refuse by its
  // text instead of by a number that shifts with the layout.
  const std::vector<std::string> pieces = printer_.pieces();
  struct Case {
    std::string refused;  // the write that fails
    std::string lost;     // what never reaches the paper
  };
  const Case cases[] = {
      // The first line's total: its line end and empty line go with it; the next line is whole.
      {"   19.98", "   19.98\r\n\r\n"},
      // The column headings: lost with their line end, up to the check after them.
      {"      CASH  PAID  CHARGE  RECD  RETD      SALES PERSON   TERMS",
       "      CASH  PAID  CHARGE  RECD  RETD      SALES PERSON   TERMS\r\n"},
      // The description: the price after it and the blank of the next PrintSpaces.
      {PadRight("FAN BELT", 30), PadRight("FAN BELT", 30) + "  4.50 "},
  };
  for (const Case& c : cases) {
    // Writes are numbered from 1, so 0 can stand for a text that was not found. If a text occurs
    // more than once, the last one is refused.
    int number = 0;
    for (size_t i = 0; i < pieces.size(); ++i)
      if (pieces[i] == c.refused) number = static_cast<int>(i) + 1;
    ASSERT_GT(number, 0) << c.refused;
    FakePrinter failing;
    failing.RefuseWrite(number);
    PrinterStream stream(&failing);
    ReceiptPrinting p{shell_, stream, misc_, date_};
    // Just one key is typed: it answers the single message the fault should bring, and the check
    // below sees that it was used.
    h_.Type(" ");
    PrintReceiptCopy(p, header_, bill_, bill_.LineCount);
    EXPECT_EQ(h_.backend().keys_left(), 0u) << "one message, one key";
    EXPECT_EQ(ShownText(25, 1, 30), "Printer not responding!!! ... ");
    std::string expected = clean;
    // Takes out the first occurrence, so the lost text must first appear at the refused write. If
    // it were missing altogether, erase would throw instead of passing quietly.
    expected.erase(clean.find(c.lost), c.lost.size());
    EXPECT_EQ(failing.bytes(), expected) << c.refused;
  }
}

TEST_F(ReceiptTest, PrinterSwitchedOffGivesMessagesButNeverStops) {
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  printer_.SetRefusing(true);
  h_.Type(std::string(300, ' '));  // a key for every message
  Print();
  EXPECT_EQ(printer_.bytes(), "");
  // Every check met a fault: one message and one write attempt each.
  const int messages = 300 - static_cast<int>(h_.backend().keys_left());
  EXPECT_GT(messages, 10);
  // A write tried again between two checks would be refused as well and push the refusals above
  // the messages.
  EXPECT_EQ(printer_.refusals(), messages);
}

TEST_F(ReceiptTest, ReceiptReachesAFileAndAPipeUnchanged) {
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  const std::string expected = Print();
  TestDir dir;
  const std::string file = dir.Path("LPT1.PRN");
  const std::string piped = dir.Path("spooled");
  {
    // Both targets are destroyed at the end of this block, before the files are read back.
    auto file_printer = MakeFilePrinter(file);
    auto pipe_printer = MakePipePrinter("cat > '" + piped + "'");
    for (PrinterTarget* target : {file_printer.get(), pipe_printer.get()}) {
      PrinterStream stream(target);
      ReceiptPrinting p{shell_, stream, misc_, date_};
      PrintReceiptCopy(p, header_, bill_, bill_.LineCount);
      EXPECT_EQ(stream.failures(), 0) << target->Describe();
    }
  }
  auto read = [](const std::string& path) {
    // Binary mode keeps CR LF as it is on every platform, which a byte comparison needs.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  };
  EXPECT_EQ(read(file), expected);
  // The command at the end of the pipe is a process of its own and may finish later, so the file
  // is read again every 10 ms, for about five seconds at most.
  for (int i = 0; i < 500 && read(piped) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(read(piped), expected);
}

TEST_F(ReceiptTest, CountdownRunsDownToOneWithoutAKey) {
  EXPECT_FALSE(ReprintCountdown(shell_));
  // The count goes from 5000 down to 1, which is 4999 steps, or 149,970 ms on the console's clock.
  EXPECT_EQ(h_.now(), 4999 * 30);
  EXPECT_EQ(h_.Text(13, 1, 75),
            "  Did the receipt print OK  ( `Y` to exit or `N` to reprint immediately ). ");
  // The text is 49 characters long and the number is set in 4, so column 53 holds the last digit.
  EXPECT_EQ(h_.Text(25, 1, 53), "Counting Down, Main menu will reappear at 0 -- >    1");
  EXPECT_EQ(h_.Attr(25, 1), 0x0E);
  EXPECT_EQ(h_.Attr(25, 53), 0x0E);
}

TEST_F(ReceiptTest, CountdownAnswers) {
  struct Case {
    std::vector<PcKey> keys;  // one every second
    bool reprint;
    int beeps;
  };
  const Case cases[] = {
      {{CharKey('N')}, true, 0},
      {{CharKey('n')}, true, 0},
      {{CharKey('Y')}, false, 0},
      {{CharKey('y')}, false, 0},
      {{CharKey(kKeyEsc), CharKey('x'), ExtendedKey(kScanF1), CharKey('n')}, true, 3},
  };
  for (const Case& c : cases) {
    // A console of its own for each case starts clock, bells and waiting keys from nothing.
    HeadlessConsole h;
    Shell shell(h.console());
    int64_t at = 0;
    for (PcKey key : c.keys) h.PressAt(at += 1000, key);
    EXPECT_EQ(ReprintCountdown(shell), c.reprint);
    // Keys are looked for once per 30 ms step, so one pressed at 1000 is seen at 1020, and no
    // answer waits longer than a step.
    EXPECT_LE(h.now(), at + 30) << "ends with the answer";
    EXPECT_EQ(h.backend().bells().size(), static_cast<size_t>(c.beeps));
    EXPECT_EQ(h.backend().keys_left(), 0u);
  }
}

TEST_F(ReceiptTest, AnsweringNPrintsTheWholeReceiptAgain) {
  Add(Line("1-FILTER", "OIL FILTER", 2, "9.99"));
  const std::string once = Print();
  printer_.ClearBytes();
  // Both times count from the same clock: the first question ends on "N" soon after 1000, and "Y"
  // arrives only while the second is being asked.
  h_.PressAt(1000, CharKey('N'));
  h_.PressAt(2000, CharKey('Y'));
  ReceiptPrinting p{shell_, stream_, misc_, date_};
  PrintReceipt(p, header_, bill_, bill_.LineCount);
  EXPECT_EQ(printer_.bytes(), once + once);
  // Both keys being used shows that the question was asked again after the second copy.
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

}  // namespace
}  // namespace stockhand
