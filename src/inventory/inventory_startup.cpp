/*
 * Each function wraps the caller's Shell in a ShellDialog that lives for one call and hands it to
 * the overload that takes a dialog. Opening the files adds one step: a failure goes to FatalStop,
 * and false is returned if that comes back.
 */
#include "inventory/inventory_startup.h"

#include "inventory/misc_store.h"
#include "inventory/shell_dialog.h"
#include "shell/messages.h"

namespace stockhand {

bool StartEngine(Shell& shell, StationDriver* driver) {
  ShellDialog dialog(shell);
  return StartEngine(dialog, driver);
}

bool OpenInventoryFilesOrStop(Shell& shell, InventoryFiles& files, const DataDirectory& data) {
  ShellDialog dialog(shell);
  if (OpenInventoryFiles(dialog, files, data)) return true;
  FatalStop(shell, "Inventory Files could not be opened. Program abort.");
  return false;
}

void LoadMiscConstants(Shell& shell, MiscConstants& misc, const DataDirectory& data) {
  ShellDialog dialog(shell);
  LoadMiscConstants(dialog, misc, data);
}

void CloseInventoryFiles(Shell& shell, InventoryFiles& files) {
  ShellDialog dialog(shell);
  CloseInventoryFiles(dialog, files);
}

}  // namespace stockhand
