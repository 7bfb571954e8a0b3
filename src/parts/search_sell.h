// Search and sell: "Search for Parts" on the main menu.
//
// The operator finds a part by its full number, the start of its number, or (with the number
// left empty) the start of its description, and sells it: each part confirmed with "M" or "P"
// becomes the next line of the held bill, the bill is written to its file at once, and the line
// is posted to the stock (stock_update.h). A part the store does not keep is sold as a special
// order item ("S" in the browse). "M" opens an empty form for the next part, "P" returns to the
// main menu, "C" (or Esc on a form with a number) drops the part, Esc on an empty form leaves.
//
// A bill holds at most 100 lines: once it is full a further line is refused with "WARNING you may
// not add more than 100 items per bill" and neither stored nor posted; lines 96 to 100 added with
// "M" carry the same warning.
#pragma once

#include <string>

#include "inventory/day_numbers.h"
#include "inventory/misc_constants.h"
#include "inventory/parts_store.h"
#include "isam/index_browser.h"
#include "parts/part_form.h"
#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

// What search and sell works with; the program context lends it its parts.
struct SaleCounter {
  Shell& shell;
  PartsStore& store;
  IndexBrowserSetup& browser;
  const MiscConstants& misc;
  Bill& bill;
  DayNumber today;
  std::string held_bill_path;  // the held-bill file of this station
};

void SearchAndSell(SaleCounter& counter);

// The options prompt on row 20: 'M', 'C', 'P' or 27 (Esc); wrong keys are refused with their
// messages and the prompt is shown again.
uint8_t ReadSellOption(Shell& shell);

// Appends the sale on the form as the next bill line (with the near-full warning for lines 96 to
// 100 when `warn_near_full`). A full bill refuses it with the warning: false, nothing stored.
bool AddBillLine(Shell& shell, Bill& bill, const PartFormState& form, bool warn_near_full);

// Writes "<-!" (blinking yellow on magenta) or three blanks at row 8, column 27.
void ShowReorderMarker(Shell& shell, const PartRecord& part);

}  // namespace stockhand
