/*
 * Fills the three held-bill slots; F5 and F8 build their desk anew at each call, so a station
 * number claimed after the slots were filled still leads to the right file.
 */
#include "app/held_bill_slots.h"

#include "sales/held_bills.h"

namespace stockhand {
namespace {

HeldBillDesk DeskOf(AppContext& ctx) {
  return HeldBillDesk{ctx.shell,      ctx.bill,       ctx.printers.stream(),
                      ctx.misc,       ctx.today_date, ctx.data.HeldBillFile(ctx.station)};
}

}  // namespace

void InstallHeldBillFunctions(AppContext& ctx) {
  ctx.slots.bills_waiting_notice = [](AppContext& c) { BillsWaitingNotice(c.shell, c.bill); };
  ctx.slots.print_held_bill = [](AppContext& c) {
    HeldBillDesk desk = DeskOf(c);
    PrintHeldBill(desk);
  };
  ctx.slots.drop_held_bill = [](AppContext& c) {
    HeldBillDesk desk = DeskOf(c);
    DropHeldBill(desk);
  };
}

}  // namespace stockhand
