// The held bill: the sale in progress, up to 100 lines, and its receipt header.
//
// Search/Sell appends a line each time the operator confirms a part with "M" or "P" and posts it
// to the stock at once (stock_update.h); the receipt prints the lines with the header; F5 and
// F8 at the main menu empty the bill. One Bill lives in the program context from start-up to the
// end of the run, and every function that reads or fills it is given that one object.
//
// Lines are numbered from 1: line n is lines[n - 1], for n = 1..LineCount. Invariants:
//   0 <= LineCount <= 100; lines 1..LineCount are filled; the lines after them are empty
//   (BillLine{}) after ClearBill and otherwise never read.
// No amount is stored: the line totals, subtotal, tax and total are worked out when the receipt
// is printed.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "decimal/decimal.h"

namespace stockhand {

inline constexpr int kMaxBillLines = 100;
// From this line on, "M" warns that the bill is nearly full.
inline constexpr int kBillNearFullAfter = 95;
inline constexpr int kLineDescriptionWidth = 30;
inline constexpr int kLinePartNumberWidth = 20;

struct BillLine {
  std::string LineDescription;  // the part's description, blank-padded to 30
  std::string LinePartNumber;   // the part number, blank-padded to 20
  int32_t LineRecordNumber = 0; // the part's record in PARTS (meaningless for a special order)
  int16_t LineQuantity = 0;     // negative for a part taken back
  Decimal LineDiscount{};       // percent, 0 to 100
  Decimal LinePrice{};          // price of one unit
  bool LineSpecialOrder = false;  // not kept in PARTS: no stock is changed for it
};

// Filled by the receipt header screen; never written to a file.
struct BillHeader {
  std::string CustomerName;     // string[20]
  std::string CustomerAddress;  // string[80]
  std::string CashMark;         // string[1] each
  std::string PaidMark;
  std::string ChargeMark;
  std::string ReceivedMark;
  std::string ReturnedMark;
  std::string SalesPerson;  // string[20]
  std::string Terms;        // string[20]
  std::string Taxable;      // "Y" adds sales tax
};

struct Bill {
  std::array<BillLine, kMaxBillLines> lines{};
  int16_t LineCount = 0;  // BillLineCount: 0 while no bill is held
  BillHeader header;

  bool held() const { return LineCount > 0; }
  bool full() const { return LineCount >= kMaxBillLines; }
  // Line n, 1 <= n <= 100.
  BillLine& line(int n) { return lines[static_cast<size_t>(n - 1)]; }
  const BillLine& line(int n) const { return lines[static_cast<size_t>(n - 1)]; }
  // The number the next line will get.
  int next_line_number() const { return LineCount + 1; }
};

// Empties every line and the header; LineCount := 0.
void ClearBill(Bill& bill);

// Appends `line` as line LineCount + 1, its description and part number blank-padded (or cut)
// to 30 and 20 characters. A bill of 100 lines is left unchanged and the result is false.
bool AppendBillLine(Bill& bill, BillLine line);

}  // namespace stockhand
