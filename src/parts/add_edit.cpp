#include "parts/add_edit.h"

#include "isam/engine.h"
#include "isam/status.h"
#include "sales/stock_update.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr int kNewEntryRow = 19;
constexpr uint8_t kNewEntryAttr = 0xF0;  // blinking black on light grey
constexpr char kNewEntryText[] = "   NEW ENTRY   ";
constexpr char kUpdateFailed[] = "Unable to update Inventory file correctly, CALL KVX ASAP!! ";
constexpr char kReadFailed[] = "Error in parts data file or file locked 88339-9 ";
constexpr char kChangedOnFile[] =
    "Another user has modified this record. Unable to cont. Try again ";

void ShowNewEntry(Console& c, bool on) {
  const int row = c.CursorRow();
  const int col = c.CursorCol();
  c.WriteAt(kNewEntryRow, 1, on ? kNewEntryText : "               ",
            on ? kNewEntryAttr : kDefaultAttr);
  c.SetCursor(row, col);
}

// The number is on file: the part is loaded for editing.
bool LoadForEdit(PartMaintenance& m, PartForm& form, int32_t ref) {
  PartFormState& s = form.state();
  PartRecord part;
  PartBytes bytes{};
  if (!m.store.ReadPart(ref, part, &bytes)) {
    PushAnyKey(m.shell, kReadFailed);
    return BackToNumber(form.screen());
  }
  s.CurrentPart = part;
  s.LoadedCopy = bytes;
  s.CurrentRecordNumber = ref;
  s.NewEntry = false;
  ShowNewEntry(m.shell.console, false);
  form.Redraw();
  return true;
}

// No part has the number: the form becomes a new entry, keeping what else it held.
void StartNewEntry(PartMaintenance& m, PartForm& form) {
  PartFormState& s = form.state();
  s.CurrentPart.PartNumber = MakeKey(s.EntryPartNumber, kPartNumberKeyWidth);
  s.CurrentRecordNumber = 0;
  s.NewEntry = true;
  s.CurrentPart.ReorderQuantity = -1;
  s.CurrentPart.StockItemFlag = -1;
  ShowNewEntry(m.shell.console, true);
  form.Redraw();
}

// The new part's first history slot is today's, with nothing sold; it is not on the reorder
// list until its first sale or edit.
void PrepareNewPart(PartRecord& part, DayNumber today) {
  part.FreeLink = 0;
  part.OnReorderList = false;
  part.HistoryDay = {};
  part.HistorySold = {};
  part.HistorySlot = 1;
  part.HistoryDay[0] = today;
  RecordDailySale(part, today, 0);
}

void InsertNewPart(PartMaintenance& m, PartFormState& s) {
  Beep(m.shell);
  PrepareNewPart(s.CurrentPart, m.today);
  int32_t ref = 0;
  if (m.store.AddPart(s.CurrentPart, ref) != StoreResult::kOk) {
    PushAnyKey(m.shell, kUpdateFailed);
    return;
  }
  s.CurrentRecordNumber = ref;
}

// Moves the description key from the loaded description to the new one; on a refusal the old
// key is put back, so the part keeps one description key whatever happens.
bool MoveDescriptionKey(KeyedFile* parts, int32_t ref, const std::string& from,
                        const std::string& to) {
  const std::string old_key = MakeKey(from, kDescriptionKeyWidth);
  RemoveKey(parts, kDescriptionKey, ref, old_key);
  if (!EngineOk()) return false;
  InsertKey(parts, kDescriptionKey, ref, MakeKey(to, kDescriptionKeyWidth));
  if (EngineOk()) return true;
  InsertKey(parts, kDescriptionKey, ref, old_key);
  return false;
}

enum class EditOutcome { kSaved, kRefused, kEndFunction };

EditOutcome RewriteEditedPart(PartMaintenance& m, PartFormState& s) {
  // The comparison and every change are made under one hold of the lock, so nothing can come
  // between the check and the rewrite.
  LockedFile lock(m.shell, m.store.parts());
  if (!lock.held()) {
    PushAnyKey(m.shell, kUpdateFailed);
    return EditOutcome::kEndFunction;
  }
  PartRecord on_file;
  PartBytes now{};
  if (!m.store.ReadPart(s.CurrentRecordNumber, on_file, &now) || now != s.LoadedCopy) {
    PushAnyKey(m.shell, kChangedOnFile);
    return EditOutcome::kRefused;
  }
  PartRecord& part = s.CurrentPart;
  if (ReorderEntryDue(part)) SyncReorderEntry(m.store, part, m.today);
  const PartRecord loaded = DecodePartRecord(s.LoadedCopy.data());
  KeyedFile* parts = m.store.parts();
  const bool renamed = part.Description != loaded.Description;
  bool ok = !renamed ||
            MoveDescriptionKey(parts, s.CurrentRecordNumber, loaded.Description, part.Description);
  if (ok) {
    const PartBytes bytes = EncodePartRecord(part);
    RewriteRecord(parts, s.CurrentRecordNumber, bytes.data(), bytes.size());
    ok = EngineOk();
    // The record keeps its old description: so does its key.
    if (!ok && renamed)
      (void)MoveDescriptionKey(parts, s.CurrentRecordNumber, part.Description,
                               loaded.Description);
  }
  if (ok) ok = lock.Unlock();
  if (!ok) {
    PushAnyKey(m.shell, kUpdateFailed);
    return EditOutcome::kRefused;
  }
  return EditOutcome::kSaved;
}

}  // namespace

bool EditFieldCheck(PartMaintenance& m, PartForm& form, int field, int command) {
  if (field != kFieldPartNumber || command == kCmdAbandon) return true;
  PartFormState& s = form.state();
  EntryScreen& screen = form.screen();
  if (!TakeEnteredNumber(m, form)) {
    FlashMessage(m.shell, "Error, invalid part number (#1292)");
    return BackToNumber(screen);
  }
  if (s.EntryPartNumber.size() < 3) return BackToNumber(screen);
  s.EntryPartNumber = MakeKey(s.EntryPartNumber, kPartNumberKeyWidth);
  int32_t ref = 0;
  if (m.store.FindPart(s.EntryPartNumber, ref)) return LoadForEdit(m, form, ref);
  if (ErrorClass() != 1) {
    // The look-up itself failed: the number may well be on file, so it is no new entry.
    PushAnyKey(m.shell, kReadFailed);
    return BackToNumber(screen);
  }
  StartNewEntry(m, form);
  return true;
}

void AddEditParts(PartMaintenance& m) {
  m.shell.console.BlockCursor();
  PartFormState s;
  bool leave = false;
  bool again = true;
  while (again && !leave) {
    s.CurrentPart = PartRecord{};
    s.LoadedCopy = PartBytes{};
    PartFormResult result;
    {
      PartForm form(m.shell, s, PartFormUse::kAddEdit);
      form.SetFieldCheck(
          [&m, &form](int field, int command) { return EditFieldCheck(m, form, field, command); });
      result = form.Run();
    }
    PartOption option = PartOption::kCancel;
    if (result.QuitEmpty) {
      leave = true;
    } else if (!result.Quit) {
      option = AskPartOption(m.shell);
      leave = option == PartOption::kLeave;
      again = option != PartOption::kExit;
    }
    const bool save = !leave && (option == PartOption::kMore || option == PartOption::kExit);
    if (save && s.NewEntry) {
      InsertNewPart(m, s);
    } else if (save && s.CurrentRecordNumber != 0) {
      if (RewriteEditedPart(m, s) == EditOutcome::kEndFunction) return;
    }
    ClearPartHelp(m.shell);
  }
}

}  // namespace stockhand
