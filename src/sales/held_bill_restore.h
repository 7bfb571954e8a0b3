// The held bill of an earlier run, held again at start-up from its file (held_bill_file.h).
#pragma once

#include <string>

#include "sales/bill.h"
#include "shell/shell.h"

namespace stockhand {

// A bill found in the file is held again, and the main menu shows its notice. A damaged file is
// reported, set aside (path + ".BAD") and the run starts without a bill; an unreadable one is
// reported and left where it is.
void RestoreHeldBill(Shell& shell, Bill& bill, const std::string& path);

}  // namespace stockhand
