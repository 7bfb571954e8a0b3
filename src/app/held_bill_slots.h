// The held bill's functions at the main menu: the notice, F5 (print) and F8 (drop), over the
// context's bill, printer stream, store settings, date and the bill's file.
#pragma once

#include "app/app_context.h"

namespace stockhand {

// Fills the context's bills_waiting_notice, print_held_bill and drop_held_bill slots (the
// context's constructor does).
void InstallHeldBillFunctions(AppContext& ctx);

}  // namespace stockhand
