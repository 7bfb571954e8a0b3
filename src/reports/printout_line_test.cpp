/*
 * Checks the listing's text on its own first, then whole pages as the fake printer received them.
 * The page tests feed parts through PrintParts, which shares one ListingPage between calls just as
 * a real listing would.
 */
#include "reports/printout_line.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"
#include "reports/reports_fixture.h"

namespace stockhand::testing {
namespace {

PartRecord Part(std::string number, std::string description, int16_t quantity, double cost) {
  PartRecord p;
  p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
  p.Description = std::move(description);
  p.QuantityAvailable = quantity;
  // The cost goes through text to become a Decimal: 12.5 is parsed from "12.500000".
  p.CostPrice = ParseDecimal(std::to_string(cost)).value;
  return p;
}

// The expected lines are built from the layout's columns: number (20), 2 blanks, description
// (30), 4 blanks, quantity (4), 10 blanks, cost.
std::string Columns(std::string number, std::string description, std::string quantity,
                    std::string cost) {
  // Quantity and cost are not padded here, so each case passes them at their final width.
  return PadRight(number, 20) + "  " + PadRight(description, 30) + "    " + quantity +
         std::string(10, ' ') + cost;
}

TEST(PartLineTest, ColumnsAreCutAndPaddedAsThePageWants) {
  // The cases sit at the column limits. The 31-character description loses its last letter, and
  // 12345678.9 formats as "12345678.90", eleven characters, of which ten remain.
  struct Case {
    PartRecord part;
    std::string want;
  } cases[] = {
      {Part("1-100", "BRAKE PAD", 3, 12.5), Columns("1-100", "BRAKE PAD", "3   ", "  12.50")},
      {Part("1-100", "BRAKE PAD", 12345, 1), Columns("1-100", "BRAKE PAD", "1234", "   1.00")},
      {Part("1-100", "BRAKE PAD", -1234, 1), Columns("1-100", "BRAKE PAD", "-123", "   1.00")},
      {Part("1-100", "A DESCRIPTION OF EXACTLY THIRTY", 0, 12345678.9),
       Columns("1-100", "A DESCRIPTION OF EXACTLY THIRT", "0   ", "12345678.9")},
  };
  for (const Case& c : cases) EXPECT_EQ(PartLine(c.part), c.want) << c.part.QuantityAvailable;
}

TEST(HeadingTest, ClassBannerOnlyForTheEightClasses) {
  MiscConstants misc;
  misc.ClassName[2] = "LAMPS";
  EXPECT_EQ(HeadingLine(1, misc, 3, "Current Inventory"),
            "  INVENTORY PRINT-OUT  ******* LAMPS *******");
  // Two blanks end the line: one from the heading text and one that stands in for the banner of a
  // class outside 1 to 8.
  EXPECT_EQ(HeadingLine(1, misc, 0, "x"), "  INVENTORY PRINT-OUT  ");
  EXPECT_EQ(HeadingLine(1, misc, 9, "x"), "  INVENTORY PRINT-OUT  ");
  EXPECT_EQ(HeadingLine(2, misc, 3, "Current Inventory"), "  Current Inventory");
  EXPECT_EQ(HeadingLine(3, misc, 3, "x"), "");
  EXPECT_EQ(HeadingLine(4, misc, 3, "x"),
            "  Part Number              Description              Quan on hand         Cost     ");
  EXPECT_EQ(HeadingLine(5, misc, 3, "x"), "");
}

class PrintoutLineTest : public ReportsFixture {
 protected:
  // Part numbers restart at 1-1 on every call while page_ keeps its position, so a second call
  // continues the same page.
  void PrintParts(int n) {
    for (int i = 1; i <= n; ++i)
      PrintoutLine(shell_, stream_, misc_, Part("1-" + std::to_string(i), "PART", 1, 1), page_,
                   1, "Current Inventory");
  }
  ListingPage page_;
};

TEST_F(PrintoutLineTest, FiftyNinePartsFillAPageAndTheSixtiethStartsTheNext) {
  PrintParts(60);
  std::vector<std::string> lines = PrintedLines();
  // 72 lines: heading, full page, two closing lines, second heading and the sixtieth part.
  ASSERT_EQ(lines.size(), 5u + 59u + 2u + 5u + 1u);
  EXPECT_EQ(lines[0], "  INVENTORY PRINT-OUT  ******* BRAKES *******");
  // The blank after the number tells 1-1 from 1-10 and the others that begin alike.
  EXPECT_EQ(lines[5].substr(0, 4), "1-1 ");
  EXPECT_EQ(lines[63].substr(0, 5), "1-59 ");
  // Lines 65 and 66 of the first page are the two empty lines; the next heading is line 1 of
  // page two, so every page is 66 lines long.
  EXPECT_EQ(lines[64], "");
  EXPECT_EQ(lines[65], "");
  EXPECT_EQ(lines[66], lines[0]);
  EXPECT_EQ(lines[71].substr(0, 5), "1-60 ");
  EXPECT_EQ(printer_.bytes().find('\f'), std::string::npos);
}

TEST_F(PrintoutLineTest, AFullPageWithNothingAfterItEndsWithoutItsEmptyLines) {
  PrintParts(59);
  // Five heading lines and 59 parts; the two closing lines wait for a sixtieth part that never
  // comes.
  EXPECT_EQ(PrintedLines().size(), 64u);
}

TEST_F(PrintoutLineTest, APrinterSwitchedOffIsReportedForEveryLineAndPrintingGoesOn) {
  printer_.SetRefusing(true);
  Keys("ab");  // one key for each message; a third message would find no key and abort
  // The first part's heading and line both fail but share one message, since the check comes after
  // both. The second part's line brings the other message.
  PrintParts(2);
  EXPECT_TRUE(Showed("Printer not responding!!! ... "));
  EXPECT_EQ(backend_.keys_left(), 0u);
  printer_.SetRefusing(false);
  // The counter stands at 3 by now, so no heading is due although the first one never reached the
  // paper.
  PrintParts(1);
  ASSERT_EQ(PrintedLines().size(), 1u);  // the third part's line, no heading: it was lost
  EXPECT_EQ(PrintedLines()[0].substr(0, 4), "1-1 ");
}

}  // namespace
}  // namespace stockhand::testing
