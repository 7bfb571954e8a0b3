/*
 * Shows that a bill is waiting and carries out its printing or dropping. Both ways end in
 * ClearHeldBill, which empties the bill in memory before it removes the file.
 */
#include "sales/held_bills.h"

#include "sales/held_bill_file.h"
#include "sales/receipt.h"
#include "sales/receipt_header_screen.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

constexpr uint8_t kNoticeBlinkAttr = 0xF0;  // blinking black on light grey
constexpr uint8_t kNoticeAttr = 0x70;       // black on light grey

}  // namespace

void BillsWaitingNotice(Shell& shell, const Bill& bill) {
  Console& c = shell.console;
  // Must stay above the return, so that the colour is set without a bill too.
  c.TextColor(15);
  c.TextBackground(0);
  if (bill.LineCount <= 0) return;
  c.WriteAt(6, 1, "              Bills waiting to print                ", kNoticeBlinkAttr);
  c.WriteAt(7, 1, "  Push F5 to print statement or push F8 to delete   ", kNoticeAttr);
}

void PrintHeldBill(HeldBillDesk& desk) {
  if (desk.bill.LineCount <= 0) {
    FlashMessage(desk.shell, kNoBillsOnFile);
    return;
  }
  bool escaped = false;
  ReceiptHeaderScreen(desk.shell, desk.bill.header, escaped);
  if (escaped) return;  // nothing printed: the bill stays held
  ReceiptPrinting printing{desk.shell, desk.stream, desk.misc, desk.receipt_date};
  PrintReceipt(printing, desk.bill.header, desk.bill, desk.bill.LineCount);
  // Comes after the receipt, since printing still reads the lines and header that this empties.
  ClearHeldBill(desk);
}

void DropHeldBill(HeldBillDesk& desk) {
  ClearHeldBill(desk);
}

void ClearHeldBill(HeldBillDesk& desk) {
  ClearBill(desk.bill);
  // A file that was never there counts as removed, so clearing an empty bill brings no message.
  if (!DropHeldBillFile(desk.held_bill_file)) PushAnyKey(desk.shell, kHeldBillFileNotRemoved);
}

}  // namespace stockhand
