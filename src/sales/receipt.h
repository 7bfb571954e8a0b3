// The receipt: the printed form of the held bill, and the question whether it came out.
//
// A receipt page is 66 lines: the 18-line heading (the company block centred in PaperWidth --
// (width - length) / 2 blanks before a text, the rest after, a text too long printed whole -- the
// notes lines, the customer block, the column headings), 34 lines for 17 bill lines of two
// printed lines each, then 14 empty lines before the next page or, on the last page, the
// totals block (SubTotal, Tax, Total, 10 empty lines). Lines end with CR LF.
//
// Amounts are worked out in Decimal at print time and never stored. Each line total is rounded
// to cents (half up) and the rounded amount is both printed and added to the subtotal, so the
// printed lines always add up to the printed subtotal; the tax (when Taxable is exactly "Y") and
// the total are rounded only when printed.
//
// Printer faults never stop the printing: the printer checks (shell/printer_checks.h) after the
// heading's column lines, inside every PrintSpaces, after each bill line and after the totals show
// "Printer not responding!!! ... " and printing goes on with the next piece. The operator can
// have the whole receipt printed again by answering "N" at the question that follows.
#pragma once

#include <cstdint>
#include <string>

#include "decimal/decimal.h"
#include "inventory/day_numbers.h"
#include "inventory/misc_constants.h"
#include "kit/printer_stream.h"
#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr int kReceiptPageLines = 66;
inline constexpr int kReceiptHeadingLines = 18;
inline constexpr int kBillLinesPerPage = 17;
// The reprint question's countdown: 5000 steps of 30 ms, about two and a half minutes.
inline constexpr int kReprintCountdownStart = 5000;
inline constexpr int kReprintCountdownStepMs = 30;

// What a receipt is printed with and where it goes.
struct ReceiptPrinting {
  Shell& shell;
  PrinterStream& stream;
  const MiscConstants& misc;
  CalendarDate date;  // the receipt date: the system date taken at start-up
};

// The line total of `line` rounded to cents, and its text as printed (without the alignment):
// price x quantity x (1 - discount / 100), formatted with two decimals, blanks removed.
struct LineAmount {
  Decimal total{};
  std::string text;
};
LineAmount RoundedLineTotal(const BillLine& line);

// The 18 heading lines of one page.
void PrintReceiptHeading(ReceiptPrinting& p, const BillHeader& header);

// One copy of the receipt of lines 1..count of `bill`: the pages and the totals.
void PrintReceiptCopy(ReceiptPrinting& p, const BillHeader& header, const Bill& bill,
                      int16_t count);

// Clears the screen and asks on row 13 "  Did the receipt print OK  ( `Y` to exit or `N` to
// reprint immediately ). ", counting down from 5000 on row 25 (yellow) in steps of 30 ms. True
// when "N" (either case) was typed before the count reached 1; "Y" or the end of the count give
// false. Every other key beeps.
bool ReprintCountdown(Shell& shell);

// Prints a copy, asks the question and prints again as long as the answer is "N".
void PrintReceipt(ReceiptPrinting& p, const BillHeader& header, const Bill& bill, int16_t count);

}  // namespace stockhand
