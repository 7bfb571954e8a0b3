// Part-number class prefixes and the class pop-up.
//
// Every part number begins with a class prefix: a digit 1 to 8 naming one of the eight classes
// of MiscConstants, then "-". When the operator types a number without one, EnsureClassPrefix
// offers the "MISSING PREFIX" pop-up of the named classes and puts the chosen prefix in front.
// The digits 9 and 0 are no class digits (the system record "9-" has no class).
#pragma once

#include <string>
#include <string_view>

#include "inventory/misc_constants.h"

namespace stockhand {

class Console;

// True when `number` has at least two characters, a first character 1..8 and a second "-".
bool HasClassPrefix(std::string_view number);

// "n-" followed by `number`, cut to the 20 characters of a part number.
std::string WithClassPrefix(int class_number, std::string_view number);

// True at once when `number` already has a prefix (nothing is shown). Otherwise runs the class
// pop-up: choosing class n makes `number` the prefix of n followed by the number (cut to 20) and
// returns true; Esc or "Exit and Retry" leaves `number` unchanged and returns false, and the
// caller blanks its part-number field. The screen under the pop-up is put back either way.
bool EnsureClassPrefix(Console& console, const MiscConstants& misc, std::string& number);

// Runs the class pop-up alone: the chosen class 1..8, or 0 for Esc and "Exit and Retry".
int RunClassPopup(Console& console, const MiscConstants& misc);

}  // namespace stockhand
