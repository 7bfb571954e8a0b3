/*
 * Empties the held bill and appends lines to it, refusing them once it is full.
 */
#include "sales/bill.h"

#include "inventory/records.h"

namespace stockhand {

void ClearBill(Bill& bill) {
  bill = Bill{};
}

bool AppendBillLine(Bill& bill, BillLine line) {
  if (bill.full()) return false;
  line.LineDescription = MakeKey(line.LineDescription, kLineDescriptionWidth);
  line.LinePartNumber = MakeKey(line.LinePartNumber, kLinePartNumberWidth);
  // The count rises first because line() counts from 1: the first line lands in lines[0].
  bill.LineCount = static_cast<int16_t>(bill.LineCount + 1);
  bill.line(bill.LineCount) = std::move(line);
  return true;
}

}  // namespace stockhand
