/*
 * Turns the result of LoadHeldBill into at most one message for the operator. The switch names
 * each result and has no default, so a compiler can warn when a new one is added.
 */
#include "sales/held_bill_restore.h"

#include "base/paths.h"
#include "sales/held_bill_file.h"
#include "shell/messages.h"

namespace stockhand {

void RestoreHeldBill(Shell& shell, Bill& bill, const std::string& path) {
  switch (LoadHeldBill(path, bill)) {
    case HeldBillLoad::kNone:
    case HeldBillLoad::kLoaded:
      return;
    case HeldBillLoad::kDamaged:
      PushAnyKey(shell, "The held bill in " + FileNameOf(path) + " is damaged; it is kept as " +
                            FileNameOf(SetAsidePath(path)) + ". ");
      return;
    case HeldBillLoad::kUnreadable:
      PushAnyKey(shell, "The held bill in " + FileNameOf(path) + " could not be read. ");
      return;
  }
}

}  // namespace stockhand
