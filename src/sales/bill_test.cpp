/*
 * Checks how a bill grows, fills up and is emptied through AppendBillLine and ClearBill. Each test
 * starts from a default Bill, feeds it lines from the Line helper and reads them back by their
 * 1-based number.
 */
#include "sales/bill.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"

namespace stockhand {
namespace {

BillLine Line(std::string number, std::string description, int16_t quantity) {
  BillLine l;
  l.LinePartNumber = std::move(number);
  l.LineDescription = std::move(description);
  l.LineQuantity = quantity;
  l.LinePrice = DecimalOf(5);
  return l;
}

TEST(Bill, LinesAreNumberedFromOneAndPaddedToTheirWidths) {
  Bill bill;
  EXPECT_FALSE(bill.held());
  EXPECT_EQ(bill.next_line_number(), 1);
  ASSERT_TRUE(AppendBillLine(bill, Line("1-AB", "OIL FILTER 12", 3)));
  EXPECT_TRUE(bill.held());
  EXPECT_EQ(bill.next_line_number(), 2);
  EXPECT_EQ(bill.line(1).LinePartNumber, "1-AB                ");
  EXPECT_EQ(bill.line(1).LineDescription, "OIL FILTER 12" + std::string(17, ' '));
  // The part number fills its 20 characters exactly, while the 35-character description must be
  // cut to 30.
  ASSERT_TRUE(AppendBillLine(bill, Line(std::string(20, 'X'), std::string(35, 'D'), -1)));
  EXPECT_EQ(bill.line(2).LinePartNumber, std::string(20, 'X'));
  EXPECT_EQ(bill.line(2).LineDescription, std::string(30, 'D'));
  EXPECT_EQ(bill.line(2).LineQuantity, -1);
}

TEST(Bill, AFullBillRefusesTheHundredAndFirstLineAndKeepsLineHundred) {
  Bill bill;
  for (int i = 1; i <= kMaxBillLines; ++i)
    ASSERT_TRUE(AppendBillLine(bill, Line("1-" + std::to_string(i), "PART", 1)));
  EXPECT_TRUE(bill.full());
  EXPECT_FALSE(AppendBillLine(bill, Line("1-NEW", "NEWEST", 9)));
  EXPECT_EQ(bill.LineCount, 100);
  EXPECT_EQ(bill.line(100).LinePartNumber, "1-100" + std::string(15, ' '));
}

TEST(Bill, ClearBillEmptiesLinesAndHeader) {
  Bill bill;
  AppendBillLine(bill, Line("1-AB", "X", 1));
  bill.header.CustomerName = "CASH";
  ClearBill(bill);
  EXPECT_EQ(bill.LineCount, 0);
  EXPECT_EQ(bill.line(1).LinePartNumber, "");
  EXPECT_EQ(bill.header.CustomerName, "");
}

}  // namespace
}  // namespace stockhand
