/*
 * Moves the store settings between memory and the data directory and turns each file result into
 * what the operator sees. Success is silent in both directions; a failed load is reported through
 * the dialog alone, while a failed save also returns false.
 */
#include "inventory/misc_store.h"


namespace stockhand {
namespace {

constexpr uint8_t kLightRed = 12;

}  // namespace

void LoadMiscConstants(OperatorDialog& dialog, MiscConstants& misc, const DataDirectory& data) {
  switch (ReadMiscFile(data.MiscFile(), misc)) {
    case MiscReadResult::kOk:
      return;
    case MiscReadResult::kCannotOpen:
      dialog.ShowBottomLine("The computer could not locate the File CLASS.KVX", 0, kLightRed);
      dialog.ShowBottomLine(
          "This may be normal if this is the first time you are running the program.", 1,
          kLightRed);
      dialog.ShowBottomLine(
          "Select \"M\" from the main menu to create a new file.  (PUSH \"END\" WHEN DONE)", 2,
          kLightRed);
      dialog.PushAnyKey("ERROR.. Miscellaneous File not Found!....");
      return;
    case MiscReadResult::kCorrupt:
      dialog.PushAnyKey("ERROR... The Miscellaneous file is corrupt!");
      return;
  }
}

bool SaveMiscConstants(OperatorDialog& dialog, const MiscConstants& misc,
                       const DataDirectory& data) {
  switch (WriteMiscFile(data.MiscFile(), misc)) {
    case MiscWriteResult::kOk:
      return true;
    case MiscWriteResult::kCannotCreate:
      dialog.PushAnyKey("1A. DISK or DOS error, unable to update parts class file...");
      return false;
    case MiscWriteResult::kWriteFailed:
      dialog.PushAnyKey("2A. DISK or DOS error, unable to update parts class file...");
      return false;
  }
  // Reached only if the result matches none of the cases; it then counts as not saved.
  return false;
}

}  // namespace stockhand
