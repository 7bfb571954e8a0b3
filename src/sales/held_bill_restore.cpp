#include "sales/held_bill_restore.h"

#include "sales/held_bill_file.h"
#include "shell/messages.h"

namespace stockhand {
namespace {

// The file name alone, for the messages.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void RestoreHeldBill(Shell& shell, Bill& bill, const std::string& path) {
  switch (LoadHeldBill(path, bill)) {
    case HeldBillLoad::kNone:
    case HeldBillLoad::kLoaded:
      return;
    case HeldBillLoad::kDamaged:
      PushAnyKey(shell, "The held bill in " + BaseName(path) + " is damaged; it is kept as " +
                            BaseName(SetAsidePath(path)) + ". ");
      return;
    case HeldBillLoad::kUnreadable:
      PushAnyKey(shell, "The held bill in " + BaseName(path) + " could not be read. ");
      return;
  }
}

}  // namespace stockhand
