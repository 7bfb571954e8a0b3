// "Inventory Printout": every part of one class in part-number order, with its quantity on hand
// and cost, and the value of the stock listed (quantity times cost, parts with stock above zero
// only) on a closing total line.
//
// The walk starts at the class's system record on the part-number index (its number is the
// class digit and "-") and goes on while the keys found begin with the class digit; each step is
// repeated while the lock and retry rules ask for it. Esc stops after the part being printed;
// the total of what was printed is still written. A record that cannot be read ends the list
// without a total.
#pragma once

#include "reports/report_context.h"

namespace stockhand {

void InventoryPrintout(ReportContext& report);

}  // namespace stockhand
