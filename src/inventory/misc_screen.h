// The "Miscellaneous Functions" screen: the operator edits the store settings.
//
// Called from the main menu (behind the password gate). The screen edits a copy of `misc`: Esc
// leaves `misc` and CLASS.KVX exactly as they were, however many fields were changed; End (on
// any field) or Ctrl+Enter accepts, copies the edited settings into `misc` and rewrites
// CLASS.KVX of the data directory. A failed write is reported ("1A." or
// "2A.") and `misc` keeps the accepted values.
//
// Fields 0 to 7 are the class names, 8 to 15 the company lines, 16 to 18 the notes lines, 19 the
// paper width (10 to 255) and 20 the sales tax rate (0 to 100, one decimal); a value out of range
// is refused by the field and edited again. Rows 23 to 25 carry the help of the current field.
#pragma once

#include <string_view>

#include "inventory/misc_constants.h"
#include "shell/shell.h"

namespace stockhand {

// True when the settings were accepted (saved or not).
bool MiscConstantsScreen(Shell& shell, MiscConstants& misc, const DataDirectory& data);

// The three help lines of field `field` (rows 23 to 25; empty lines clear their row).
struct HelpLines {
  std::string_view line1, line2, line3;
};
HelpLines MiscFieldHelp(int field);

}  // namespace stockhand
