/*
 * Runs the delete function in passes: a form where the entered number loads the record, then the
 * option prompt, then the deletion under the file locks. The form's field check and the deletion
 * meet only in PartFormState: CurrentRecordNumber says which record, LoadedCopy holds the bytes it
 * had when it was read, and record number 0 means there is nothing to delete. The locks are taken
 * after the operator has answered, so the record may have changed by then and is compared again.
 */
#include "parts/delete_part.h"

#include <cstring>
#include <string>

#include "base/paths.h"
#include "inventory/inventory_files.h"
#include "isam/status.h"
#include "parts/erased_items_file.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr int kDeletedNoticeMs = 1000;

// Only kEndFunction breaks the loop in DeleteParts; after kDone or kRefused the chosen option
// decides whether another form follows.
enum class DeleteOutcome { kDone, kRefused, kEndFunction };

DeleteOutcome DeleteLoadedPart(PartMaintenance& m, PartFormState& s) {
  LockedFile parts_lock(m.shell, m.store.parts());
  if (!parts_lock.held()) {
    PushAnyKey(m.shell, "Unable to unlock Inventory file for deletion, call KVX!! 4409-99 ");
    return DeleteOutcome::kEndFunction;
  }
  LockedFile reorder_lock(m.shell, m.store.reorder());
  if (!reorder_lock.held()) {
    PushAnyKey(m.shell, "Unable to unlock Reorder file for deletion, call KVX!! 4459-99 ");
    return DeleteOutcome::kEndFunction;
  }
  PartRecord on_file;
  PartBytes now{};
  // A failed read leaves the same way as a difference, before anything is written.
  if (!m.store.ReadPart(s.CurrentRecordNumber, on_file, &now) || now != s.LoadedCopy) {
    PushAnyKey(m.shell, "ERROR, this record has been modified by another station. Try again ");
    return DeleteOutcome::kRefused;
  }
  const std::string path = m.data.DeletedItemsFile();
  if (const int error = AppendErasedItem(path, s.LoadedCopy); error != 0) {
    PushAnyKey(m.shell, "Unable to write " + FileNameOf(path) + ": " + std::strerror(error) +
                            ". The part was not deleted. ");
    return DeleteOutcome::kRefused;
  }
  // Decoded from the bytes just compared, not taken from CurrentPart, so RemovePart gets the part
  // as it stands on file.
  const PartRecord loaded = DecodePartRecord(s.LoadedCopy.data());
  s.PickedDescription = loaded.Description;
  if (m.store.RemovePart(s.CurrentRecordNumber, loaded) != StoreResult::kOk) {
    ShowBottomLine(m.shell, RebuildHint(kPartsFileName), kRebuildHintLine, kRebuildHintAttribute);
    PushAnyKey(m.shell, "ERROR in file, perform rebuild. ");
  }
  // The locks go before the notice, so other stations do not wait through its one-second delay.
  parts_lock.Unlock();
  reorder_lock.Unlock();
  Console& c = m.shell.console;
  c.WriteAt(kOptionsRow, 1, "**  >> Data Record DELETED  <<  **", c.text_attr());
  c.Delay(kDeletedNoticeMs);
  c.WriteAt(kOptionsRow, 1, std::string(80, ' '), kDefaultAttr);
  return DeleteOutcome::kDone;
}

}  // namespace

bool DeleteFieldCheck(PartMaintenance& m, PartForm& form, int field, int command) {
  if (field != kFieldPartNumber || command == kCmdAbandon) return true;
  PartFormState& s = form.state();
  EntryScreen& screen = form.screen();
  if (!TakeEnteredNumber(m, form)) return BackToNumber(screen);
  s.EntryPartNumber = MakeKey(s.EntryPartNumber, kPartNumberKeyWidth);
  // Nothing is loaded until the look-up and the read both succeed.
  s.CurrentRecordNumber = 0;
  int32_t ref = 0;
  if (!m.store.FindPart(s.EntryPartNumber, ref)) {
    // Class 1 is taken as "no such number"; other failures get their own message. Both keep the
    // cursor on the field.
    if (ErrorClass() == 1)
      FlashMessage(m.shell,
                   "Sorry, that part is not on file. (Browse not available in delete). Try again");
    else
      PushAnyKey(m.shell, "Error in parts data file or file locked 88339-9 ");
    return BackToNumber(screen);
  }
  PartRecord part;
  PartBytes bytes{};
  // If this read fails, CurrentRecordNumber stays 0 and DeleteParts erases nothing, whatever
  // option is chosen.
  if (m.store.ReadPart(ref, part, &bytes)) {
    s.CurrentPart = part;
    s.LoadedCopy = bytes;
    s.CurrentRecordNumber = ref;
    form.Redraw();
  }
  return true;
}

void DeleteParts(PartMaintenance& m) {
  PartFormState s;
  bool leave = false;
  bool again = true;
  while (again && !leave) {
    s.CurrentPart = PartRecord{};
    s.LoadedCopy = PartBytes{};
    PartFormResult result;
    {
      PartForm form(m.shell, s, PartFormUse::kDelete);
      form.SetFieldCheck([&m, &form](int field, int command) {
        return DeleteFieldCheck(m, form, field, command);
      });
      result = form.Run();
    }
    leave = result.Quit;
    if (leave) break;
    const PartOption option = AskDeleteOption(m.shell);
    leave = option == PartOption::kLeave;
    again = option != PartOption::kExit;
    // kMore erases and shows another form, kExit erases and ends, kLeave ends without erasing;
    // another answer keeps the part and shows the form again.
    const bool erase = option == PartOption::kMore || option == PartOption::kExit;
    if (erase && s.CurrentRecordNumber != 0 &&
        DeleteLoadedPart(m, s) == DeleteOutcome::kEndFunction)
      break;
  }
  ClearPartHelp(m.shell);
}

}  // namespace stockhand
