// The inventory steps of the program's start-up and shut-down, on the real screen.
//
// The program calls, in this order:
//   1. StartEngine(shell)                       after the units' start-up lines
//   2. (the function password is loaded)
//   3. OpenInventoryFilesOrStop(shell, files)   PARTS and REORDER, created after a question
//   4. LoadMiscConstants(shell, misc)           CLASS.KVX; a missing or bad file only informs
//   ... the main menu ...
//   5. CloseInventoryFiles(shell, files)        at "Quit To DOS (Exit Program)"
// and for the menu item "Miscellaneous Functions" (behind the password gate):
//   MiscConstantsScreen(shell, misc)            (misc_screen.h)
//
// `data` names the data files (data_directory.h). The stops end the
// program through shell.stop; where a test's stop returns, these return false.
#pragma once

#include <string_view>

#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "shell/shell.h"

namespace stockhand {

// Selects the station driver (nullptr: the single-station driver) and starts the engine; a
// failure ends the program with "ISAM error <code>  at location 310".
bool StartEngine(Shell& shell, StationDriver* driver = nullptr);

// OpenInventoryFiles with the shell's prompts; when it fails, FatalStop("Inventory Files could
// not be opened. Program abort."). True when both files are open.
bool OpenInventoryFilesOrStop(Shell& shell, InventoryFiles& files, const DataDirectory& data);

// misc := all zero, then CLASS.KVX (messages on rows 22 to 25 when it is missing or corrupt).
void LoadMiscConstants(Shell& shell, MiscConstants& misc, const DataDirectory& data);

// Closes PARTS and REORDER ("ERROR ERROR--> ... Data may be corrupt." for a failed close), frees
// the page buffers and stops the engine.
void CloseInventoryFiles(Shell& shell, InventoryFiles& files);

}  // namespace stockhand
