/*
 * Ties the four printed lists to their slots; each call builds a new ReportContext from the
 * context it is handed, so nothing is kept between two reports.
 */
#include "app/report_functions.h"

#include "reports/erased_items_printout.h"
#include "reports/inventory_printout.h"
#include "reports/no_sale_printout.h"
#include "reports/reorder_list.h"

namespace stockhand {
namespace {

ReportContext ReportsOf(AppContext& ctx) {
  return ReportContext{ctx.shell, ctx.printers.stream(), ctx.misc, ctx.files, ctx.data, ctx.today};
}

}  // namespace

void InstallReportFunctions(AppSlots& slots) {
  slots.reorder_list = [](AppContext& ctx) {
    ReportContext r = ReportsOf(ctx);
    // Header and list are given the same mode, which MainMenu sets to 1 before it dispatches a
    // choice.
    ReorderScreenHeader(r, ctx.mode_value);
    ReorderList(r, ctx.mode_value);
  };
  slots.inventory_printout = [](AppContext& ctx) {
    ReportContext r = ReportsOf(ctx);
    InventoryPrintout(r);
  };
  slots.erased_items_printout = [](AppContext& ctx) {
    ReportContext r = ReportsOf(ctx);
    ErasedItemsPrintout(r);
  };
  slots.no_sale_printout = [](AppContext& ctx) {
    ReportContext r = ReportsOf(ctx);
    NoSalePrintout(r);
  };
}

}  // namespace stockhand
