// What the add/edit and delete functions work with, and the options prompt they share.
//
// Both functions run the part form in a loop: the operator types a part number, checks what is
// shown, and answers the options prompt on row 20 ("M" more parts, "C" cancel this part, "E"
// exit, Esc leave at once). The prompt refuses arrow and function keys and any other letter
// with a flashed message and asks again.
#pragma once

#include <cstdint>

#include "inventory/data_directory.h"
#include "inventory/day_numbers.h"
#include "inventory/misc_constants.h"
#include "inventory/parts_store.h"
#include "shell/shell.h"

namespace stockhand {

class EntryScreen;
class PartForm;

struct PartMaintenance {
  Shell& shell;
  PartsStore& store;
  const MiscConstants& misc;  // the class names of the prefix pop-up
  const DataDirectory& data;  // where Deleted.dat is
  DayNumber today;
};

enum class PartOption { kMore, kCancel, kExit, kLeave };

inline constexpr uint8_t kOptionsBlinkAttr = 0x8E;  // blinking yellow
inline constexpr uint8_t kOptionsTextAttr = 0x0E;   // yellow
inline constexpr char kOptionsText[] =
    "OPTIONS- Push: \"M\"=More Parts, \"C\"=Cancel This Part, \"E\"=Exit";

// The add/edit prompt: the whole text blinking at column 1 of row 20.
PartOption AskPartOption(Shell& shell);
// The delete prompt: a blinking "*" at column 1 and the text in yellow from column 3.
PartOption AskDeleteOption(Shell& shell);

// The field checks of the part number, shared by add/edit and delete:
// Sends the cursor back to the part number; false, for the field check to return.
bool BackToNumber(EntryScreen& screen);
// Takes the number as typed without its blanks and in upper case, and checks its class prefix
// (the class pop-up may complete it). The form is redrawn; false, with the number cleared, when
// the prefix cannot be made right.
bool TakeEnteredNumber(PartMaintenance& m, PartForm& form);

// The help rows 23 and 24 written empty in white and row 25 cleared, as each function leaves a
// part behind.
void ClearPartHelp(Shell& shell);

}  // namespace stockhand
