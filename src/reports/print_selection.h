// The "Print Selection Screen": the class choice before the inventory and no-sale printouts.
//
// Rows 1 to 4 carry the title and the warning that printing starts at once; a pop-up menu at
// column 23, row 10 (help on row 24, the main menu's frame and colours) lists "1-<name>" for
// class 1 and each following class up to the first empty name, then "Exit to main menu".
#pragma once

#include "inventory/misc_constants.h"
#include "shell/shell.h"

namespace stockhand {

struct PrintSelection {
  int class_no = 1;  // 1..8; 1 when cancelled
  bool cancelled = false;
};

// Shows the screen and runs the class menu. The exit item and Esc cancel.
PrintSelection PrintSelectionScreen(Shell& shell, const MiscConstants& misc);

}  // namespace stockhand
