/*
 * Fills three slots with functions that read the context only when they are called, so the station
 * number set by then decides which held-bill file is used.
 */
#include "app/counter_functions.h"

#include "inventory/parts_store.h"
#include "parts/parts_browse.h"
#include "parts/search_sell.h"
#include "sales/held_bill_restore.h"

namespace stockhand {
namespace {

void SetIfEmpty(AppAction& slot, AppAction action) {
  if (!slot) slot = std::move(action);
}

}  // namespace

std::string HeldBillPath(const AppContext& ctx) {
  return ctx.data.HeldBillFile(ctx.station);
}

void InstallCounterFunctions(AppContext& ctx) {
  AppSlots& s = ctx.slots;
  SetIfEmpty(s.register_browse_keys, [](AppContext& c) { RegisterBrowseKeys(c.browser); });
  SetIfEmpty(s.restore_held_bill,
             [](AppContext& c) { RestoreHeldBill(c.shell, c.bill, HeldBillPath(c)); });
  SetIfEmpty(s.search_and_sell, [](AppContext& c) {
    // The sale counter is built on this store, so the store is declared first and lasts for one
    // search.
    PartsStore store(c.shell, c.files);
    SaleCounter counter{c.shell, store, c.browser, c.misc, c.bill, c.today, HeldBillPath(c)};
    SearchAndSell(counter);
  });
}

}  // namespace stockhand
