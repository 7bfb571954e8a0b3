// The held bill at the main menu: the notice that a bill waits, F5 to print it, F8 to drop it.
//
// A bill is held while it has lines. The notice (rows 6 and 7) shows while it is held. F5 asks
// for the receipt header, prints the receipt (again as often as the operator asks) and then
// empties the bill. Esc on the header screen prints nothing and leaves the bill held, notice and
// all, so it can still be printed or dropped with F8; its stock was taken when its lines were
// added, and throwing the bill away unprinted would lose the record of that sale. F8 empties the
// bill without a question. Emptying the bill also removes its held-bill file, so it is not held
// again at the next start. Neither key touches PARTS or REORDER.
#pragma once

#include <string>

#include "inventory/day_numbers.h"
#include "inventory/misc_constants.h"
#include "kit/printer_stream.h"
#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

inline constexpr char kNoBillsOnFile[] = "No bills on file";
inline constexpr char kHeldBillFileNotRemoved[] =
    "Held bill file not removed: the bill may show again next start.";

// What F5 and F8 work on.
struct HeldBillDesk {
  Shell& shell;
  Bill& bill;
  PrinterStream& stream;
  const MiscConstants& misc;
  CalendarDate receipt_date;
  std::string held_bill_file;  // the bill's file (HELDBILL.nnn of this station)
};

// Rows 6 and 7 while a bill is held; the text colour is white on black afterwards either way.
void BillsWaitingNotice(Shell& shell, const Bill& bill);

// F5.
void PrintHeldBill(HeldBillDesk& desk);

// F8.
void DropHeldBill(HeldBillDesk& desk);

// Empties the bill and removes its file; a file that stays is reported.
void ClearHeldBill(HeldBillDesk& desk);

}  // namespace stockhand
