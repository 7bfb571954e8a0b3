/*
 * Turns a bill's header and lines into receipt text on a printer stream, copy after copy until the
 * operator is content. PrintReceipt loops over PrintReceiptCopy and ReprintCountdown; a copy runs
 * from heading through bill lines to totals, carrying forward only the subtotal and the place
 * reached on the page. The order and number of lines written are the whole page layout, so a line
 * added or dropped in one helper shifts what follows it.
 */
#include "sales/receipt.h"

#include <string>

#include "decimal/decimal_values.h"
#include "kit/strings.h"
#include "shell/messages.h"
#include "shell/printer_checks.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

// The blanks counted out in PrintMarksLine belong to these headings: with one-character marks the
// marks fall in columns 9, 15, 22, 29 and 35, and the sales person starts in 43. Change the two
// together.
constexpr std::string_view kColumnNames =
    "      CASH  PAID  CHARGE  RECD  RETD      SALES PERSON   TERMS";
constexpr std::string_view kAmountHeadings = "  UNIT    TOTAL";
constexpr int kNameWidth = 20;  // "Name: " and the customer's name
constexpr int kSalesPersonShown = 15;
constexpr int kTermsShown = 15;
constexpr int kTotalsIndent = 55;
// Equals the four lines PrintTotals writes plus kTotalsTrailingLines, so a page ending in a gap is
// as long as one ending in totals.
constexpr int kPageGapLines = 14;
constexpr int kTotalsTrailingLines = 10;

constexpr std::string_view kReprintQuestion =
    "  Did the receipt print OK  ( `Y` to exit or `N` to reprint immediately ). ";
constexpr std::string_view kCountdownText = "Counting Down, Main menu will reappear at 0 -- > ";
constexpr uint8_t kCountdownAttr = 0x0E;

void EmptyLines(PrinterStream& out, int n) {
  for (int i = 0; i < n; ++i) out.WriteLine();
}

void CentredLine(ReceiptPrinting& p, std::string_view text) {
  p.stream.WriteLine(Centre(text, p.misc.PaperWidth));
}

// Three address and three notes lines make this block 11 lines long. Empty ones are still printed,
// as a line of blanks; skipping them would shorten the heading and move the rest of the page up.
void PrintCompanyBlock(ReceiptPrinting& p) {
  const MiscConstants& m = p.misc;
  CentredLine(p, m.CompanyName);
  for (const std::string& address : m.CompanyAddress) CentredLine(p, address);
  CentredLine(p, m.CompanyCity + " " + m.CompanyState + " " + m.CompanyZip);
  CentredLine(p, m.CompanyPhone);
  p.stream.WriteLine();
  for (const std::string& note : m.NotesLine) CentredLine(p, note);
  p.stream.WriteLine();
}

void PrintCustomerBlock(ReceiptPrinting& p, const BillHeader& h) {
  PrinterStream& out = p.stream;
  // Padding and cutting together give exactly 20 characters, 6 for the label and 14 for the name,
  // so the date starts in column 53 for any name.
  out.Write(PadRight("Name: " + h.CustomerName, kNameWidth).substr(0, kNameWidth));
  PrintSpaces(p.shell, out, 32);
  out.WriteLine(std::to_string(p.date.month) + "/" + std::to_string(p.date.day) + "/" +
                std::to_string(p.date.year));
  out.WriteLine("Address:         " + h.CustomerAddress);
  out.WriteLine();
}

// The marks line: each mark as stored, so an empty one moves the rest a column to the left.
void PrintMarksLine(ReceiptPrinting& p, const BillHeader& h) {
  PrinterStream& out = p.stream;
  PrintSpaces(p.shell, out, 8);
  out.Write(h.CashMark);
  PrintSpaces(p.shell, out, 5);
  out.Write(h.PaidMark);
  PrintSpaces(p.shell, out, 6);
  out.Write(h.ChargeMark);
  PrintSpaces(p.shell, out, 6);
  out.Write(h.ReceivedMark);
  PrintSpaces(p.shell, out, 5);
  out.Write(h.ReturnedMark);
  PrintSpaces(p.shell, out, 7);
  // The name is cut but not padded, so the terms start two blanks after it: "JOE" puts them in
  // column 48, a name of 15 or more characters in column 60.
  out.Write(h.SalesPerson.substr(0, kSalesPersonShown));
  PrintSpaces(p.shell, out, 2);
  out.WriteLine(h.Terms.substr(0, kTermsShown));
}

// One bill line: quantity, part number, description, unit price, rounded total; then an empty
// line. Returns the amount added to the subtotal.
Decimal PrintBillLine(ReceiptPrinting& p, const BillLine& line) {
  PrinterStream& out = p.stream;
  out.Write(IntToText(line.LineQuantity, 4));
  PrintSpaces(p.shell, out, 3);
  // Number and description go out as stored, so the amounts line up only if those texts already
  // fill 20 and 30 characters.
  out.Write(line.LinePartNumber);
  PrintSpaces(p.shell, out, 1);
  out.Write(line.LineDescription);
  out.Write(FormatDecimal(line.LinePrice, 6, 2));
  PrintSpaces(p.shell, out, 1);
  LineAmount amount = RoundedLineTotal(line);
  out.WriteLine(PadLeft(amount.text, 8));
  out.WriteLine();
  // A fault in the line's last pieces is reported here, so that it cannot swallow the start of
  // the next line as well.
  CheckPrinterWrite(p.shell, out, kPrinterNotResponding);
  return amount.total;
}

void PrintTotals(ReceiptPrinting& p, const BillHeader& h, const Decimal& subtotal) {
  PrinterStream& out = p.stream;
  Decimal tax{};
  Decimal total = subtotal;
  if (h.Taxable == "Y") {
    // The rate is a percentage: 19.98 at 5 gives a tax of 0.999 and a total of 20.979, shown as
    // 1.00 and 20.98.
    tax = subtotal * (p.misc.SalesTaxRate / Hundred());
    total = subtotal + tax;
  }
  PrintSpaces(p.shell, out, kTotalsIndent);
  out.WriteLine("SubTotal: " + FormatDecimal(subtotal, 8, 2));
  PrintSpaces(p.shell, out, kTotalsIndent);
  out.WriteLine("Tax:      " + FormatDecimal(tax, 8, 2));
  out.WriteLine();
  PrintSpaces(p.shell, out, kTotalsIndent);
  out.WriteLine("Total:    " + FormatDecimal(total, 8, 2));
  EmptyLines(out, kTotalsTrailingLines);
  // Reported before the operator is asked whether the receipt came out.
  CheckPrinterWrite(p.shell, out, kPrinterNotResponding);
}

}  // namespace

// Rounds by way of the text, so the number added up is the one on paper: 3 at 0.33 less 10 percent
// is 0.891, becomes "0.89", and is read back as 0.89.
LineAmount RoundedLineTotal(const BillLine& line) {
  const Decimal gross = line.LinePrice * DecimalOf(line.LineQuantity);
  const Decimal share = DecimalOfFloat(1.0) - line.LineDiscount / Hundred();
  LineAmount amount;
  amount.text = FormatDecimal(gross * share, 8, 2);
  RemoveSpaces(amount.text);
  const size_t point = amount.text.find('.');
  if (point != std::string::npos && amount.text.size() > point + 3) amount.text.resize(point + 3);
  amount.total = ParseDecimal(amount.text).value;
  return amount;
}

void PrintReceiptHeading(ReceiptPrinting& p, const BillHeader& header) {
  PrinterStream& out = p.stream;
  PrintCompanyBlock(p);
  PrintCustomerBlock(p, header);
  out.WriteLine(kColumnNames);
  CheckPrinterWrite(p.shell, out, kPrinterNotResponding);
  PrintMarksLine(p, header);
  out.WriteLine();
  out.WriteLine(Centre("QUAN", 6, '-') + " " + Centre("P/N", 20, '-') + " " +
                Centre("PART DESCRIPTION", 30, '-') + std::string(kAmountHeadings));
  CheckPrinterWrite(p.shell, out, kPrinterNotResponding);
}

void PrintReceiptCopy(ReceiptPrinting& p, const BillHeader& header, const Bill& bill,
                      int16_t count) {
  PrinterStream& out = p.stream;
  CheckPrinterWrite(p.shell, out, kPrinterNotResponding);  // an earlier fault is not this one's
  Decimal subtotal{};
  // The place, 1 to 17, that the next bill line takes; 18 means the page is full and the filling
  // loop below adds nothing.
  int lines_on_page = 1;
  int remaining = count;
  PrintReceiptHeading(p, header);
  for (int i = 1; i <= count; ++i) {
    subtotal = subtotal + PrintBillLine(p, bill.line(i));
    --remaining;
    ++lines_on_page;
    // A new page is begun only if lines are left. With 17 lines the totals follow on the same
    // page; with 18 the last one opens page two, and 16 empty places come after it.
    if (i % kBillLinesPerPage == 0 && remaining != 0) {
      EmptyLines(out, kPageGapLines);
      PrintReceiptHeading(p, header);
      lines_on_page = 1;
    }
  }
  // The item area always takes 17 two-line places.
  for (; lines_on_page <= kBillLinesPerPage; ++lines_on_page) EmptyLines(out, 2);
  PrintTotals(p, header, subtotal);
}

bool ReprintCountdown(Shell& shell) {
  Console& c = shell.console;
  c.ClearScreen();
  c.GotoXY(1, 13);
  c.Write(kReprintQuestion);
  uint8_t key = ' ';
  // The count drops inside the body, ahead of the `continue`, so passes without a key count too. A
  // key read in the pass that reaches 1 is still taken as the answer.
  for (int counter = kReprintCountdownStart; counter > 1 && key != 'Y' && key != 'N';) {
    c.Delay(kReprintCountdownStepMs);
    --counter;
    c.WriteAt(25, 1, std::string(kCountdownText) + IntToText(counter, 4), kCountdownAttr);
    if (!c.KeyPressed()) continue;
    PcKey typed = c.ReadPcKey();
    // Function and cursor keys become 0, so they can match neither letter and only beep.
    key = typed.extended() ? 0 : UpCaseCp437(typed.ch);
    if (key != 'Y' && key != 'N') Beep(shell);
  }
  return key == 'N';
}

void PrintReceipt(ReceiptPrinting& p, const BillHeader& header, const Bill& bill, int16_t count) {
  do {
    PrintReceiptCopy(p, header, bill, count);
  } while (ReprintCountdown(p.shell));
  CheckPrinterWrite(p.shell, p.stream, kPrinterNotResponding);
}

}  // namespace stockhand
