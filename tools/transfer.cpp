/*
 * Moves parts between the store and CSV. Both commands open PARTS and REORDER through OpenStore,
 * whose destructor closes the files and stops the engine on every return. Export holds both locks
 * while WriteAll walks the part-number index and joins each part with its REORDER entry. Import
 * sorts out rows with a bad shape or number before it opens the store, then passes the rest to
 * Importer in stretches of kRowsPerLock, each under its own holding of the locks. A rejected row
 * lets the import go on; a store that cannot be changed stops it.
 */
#include "transfer.h"

#include <algorithm>
#include <map>
#include <vector>

#include "csv.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "part_rows.h"
#include "reorder_entries.h"
#include "tool_store.h"

namespace stockhand {
namespace {

// PARTS and REORDER open through the engine for one command, closed again at the end.
class OpenStore {
 public:
  OpenStore(const std::string& dir, std::ostream& say, bool may_create) : say_(say) {
    if (!StartToolEngine(say)) return;
    started_ = true;
    open_ = OpenStoreFiles(files_, dir, may_create, say);
    if (!open_) say << "stockhand-db: PARTS and REORDER cannot be opened\n";
  }
  ~OpenStore() {
    // The files are closed while the engine still runs, and only an engine that did start is
    // stopped.
    for (KeyedFile** file : {&files_.parts, &files_.reorder})
      if (*file) CloseKeyedFile(*file);
    if (started_) StopToolEngine();
  }
  bool open() const { return open_; }
  // Both write locks, or false (and a line) when another station keeps them.
  bool Lock() {
    if (LockForTool(files_.parts) && LockForTool(files_.reorder)) return true;
    // Printed before Unlock, whose own engine calls could replace the code of the failed lock.
    say_ << "stockhand-db: another station holds PARTS or REORDER (code " << EngineError() << ")\n";
    Unlock();
    return false;
  }
  bool Unlock() {
    UnlockFile(files_.parts);
    // Kept aside because the second unlock sets the status anew; a failure of either file makes
    // the result false.
    bool ok = EngineOk();
    UnlockFile(files_.reorder);
    return ok && EngineOk();
  }
  KeyedFile* parts() const { return files_.parts; }
  KeyedFile* reorder() const { return files_.reorder; }

 private:
  std::ostream& say_;
  InventoryFiles files_;
  bool started_ = false, open_ = false;
};

// A part without an entry is not a failure: the result is true with ref at 0 and entry untouched,
// so callers look at ref before they use entry.
bool ReadEntry(KeyedFile* reorder, const std::string& number, ReorderRecord& entry, int32_t& ref) {
  ref = FindReorderEntry(reorder, number);
  if (ref == 0) return EngineOk() || EngineError() == kIsamNoKey;
  ReorderBytes bytes{};
  ReadRecord(reorder, ref, bytes.data(), bytes.size());
  entry = DecodeReorderRecord(bytes.data());
  return EngineOk();
}

bool WriteAll(OpenStore& store, std::ostream& out) {
  out << CsvRecord(PartHeader());
  RewindIndex(store.parts(), kPartNumberKey);
  int32_t ref = 0;
  std::string key;
  for (;;) {
    KeyAfter(store.parts(), kPartNumberKey, ref, key);
    // Running out of keys is the normal end of the walk; any other error makes the export fail.
    if (EngineError() == kIsamNoNext) return true;
    if (!EngineOk()) return false;
    PartBytes bytes{};
    ReadRecord(store.parts(), ref, bytes.data(), bytes.size());
    if (!EngineOk()) return false;
    PartRecord part = DecodePartRecord(bytes.data());
    ReorderRecord entry;
    int32_t entry_ref = 0;
    if (!ReadEntry(store.reorder(), part.PartNumber, entry, entry_ref)) return false;
    out << CsvRecord(PartRow(part, entry_ref ? &entry : nullptr));
  }
}

// Rows changed under one holding of the locks: one commit of the engine for them all, and a
// counter waits for no more than that many parts.
constexpr size_t kRowsPerLock = 100;

// A row whose shape and part number were accepted. Its other fields are applied later, under the
// locks, because an update starts from the part as it is stored at that moment.
struct GoodRow {
  int line;
  std::string number;
  std::vector<std::string> fields;
};

// A part that is not on file yet: what the program's add gives before the operator's fields.
PartRecord NewPart() {
  PartRecord part;
  part.HistorySlot = 1;
  part.HistoryDay[0] = TodayDayNumber();
  return part;
}

// Row lays the CSV values over the stored part and hands the result to WritePart, then WriteEntry.
// The counts and `rejected` gather over all stretches, for the summary at the end.
class Importer {
 public:
  Importer(OpenStore& store, const PartRowReader& reader, std::ostream& out)
      : store_(store), reader_(reader), out_(out) {}
  // Adds or updates the row's part, under the locks the caller holds. False when the files could
  // not be changed (the import stops there).
  bool Row(const GoodRow& row);
  int added = 0, updated = 0;
  std::map<int, std::string> rejected;  // by line: why the row was not imported

 private:
  // Gives false every time, so callers can write `EngineOk() || Failed(...)`. It prints the
  // engine's current code, so no other engine call may come between the failure and this.
  bool Failed(const GoodRow& row, const char* what) {
    out_ << "line " << row.line << ": " << what << " failed (code " << EngineError()
         << "); the import stops here; run stockhand-db check\n";
    return false;
  }
  bool WritePart(const GoodRow& row, int32_t& ref, const PartRecord& part, const PartRecord& old);
  bool WriteEntry(const GoodRow& row, const PartRecord& part, const ReorderWish& wish);

  OpenStore& store_;
  const PartRowReader& reader_;
  std::ostream& out_;
};

// A ref of 0 asks for a new part: the record goes in first, because both keys need the ref that
// the insert fills in. A part on file keeps its part-number key, as it was found by that key.
bool Importer::WritePart(const GoodRow& row, int32_t& ref, const PartRecord& part,
                         const PartRecord& old) {
  PartBytes bytes = EncodePartRecord(part);
  std::string description = MakeKey(part.Description, kDescriptionKeyWidth);
  if (ref == 0) {
    InsertRecord(store_.parts(), ref, bytes.data(), bytes.size());
    if (EngineOk()) InsertKey(store_.parts(), kPartNumberKey, ref, MakeKey(part.PartNumber, 20));
    if (EngineOk()) InsertKey(store_.parts(), kDescriptionKey, ref, description);
    return EngineOk() || Failed(row, "adding the part");
  }
  std::string old_description = MakeKey(old.Description, kDescriptionKeyWidth);
  // The keys are compared, not the descriptions, so the index is touched only when its key would
  // differ.
  if (old_description != description) {
    RemoveKey(store_.parts(), kDescriptionKey, ref, old_description);
    if (EngineOk()) InsertKey(store_.parts(), kDescriptionKey, ref, description);
  }
  // When the key did not change, the status tested here is still that of the read in Row.
  if (EngineOk()) RewriteRecord(store_.parts(), ref, bytes.data(), bytes.size());
  return EngineOk() || Failed(row, "updating the part");
}

// Makes REORDER agree with part.OnReorderList, which Row has settled before: off removes an entry
// if there is one, on adds or updates it.
bool Importer::WriteEntry(const GoodRow& row, const PartRecord& part, const ReorderWish& wish) {
  ReorderRecord entry;
  int32_t ref = 0;
  if (!ReadEntry(store_.reorder(), part.PartNumber, entry, ref))
    return Failed(row, "reading REORDER");
  if (!part.OnReorderList) {
    if (ref == 0 || RemoveReorderEntry(store_.reorder(), part.PartNumber, ref)) return true;
    return Failed(row, "removing the REORDER entry");
  }
  // The row's date comes first, then the date already in the entry, then today. The level follows
  // the same order and ends with the part's own: an unlisted part with a level of 4 and a row
  // giving neither gets today and 4.
  DayNumber day = wish.date_given ? wish.date : ref ? entry.DateFlagged : TodayDayNumber();
  int16_t level = wish.level_given ? wish.level
                  : ref            ? entry.ReorderQuantity
                                   : part.ReorderQuantity;
  if (ref == 0)
    return AddReorderEntry(store_.reorder(), part, day, level) ||
           Failed(row, "adding the REORDER entry");
  ReorderRecord wanted{0, MakeKey(part.PartNumber, kPartNumberKeyWidth), part.Description, day,
                       level};
  ReorderBytes bytes = EncodeReorderRecord(wanted);
  // An entry whose encoded bytes would stay the same is not rewritten.
  if (bytes == EncodeReorderRecord(entry)) return true;
  RewriteRecord(store_.reorder(), ref, bytes.data(), bytes.size());
  return EngineOk() || Failed(row, "updating the REORDER entry");
}

bool Importer::Row(const GoodRow& row) {
  int32_t ref = 0;
  LookupKey(store_.parts(), kPartNumberKey, ref, MakeKey(row.number, kPartNumberKeyWidth));
  // kIsamNoKey only means that the part is new; ref is then 0 and the row starts from NewPart.
  if (!EngineOk() && EngineError() != kIsamNoKey) return Failed(row, "looking up the part");
  PartRecord old = NewPart();
  if (ref != 0) {
    PartBytes bytes{};
    ReadRecord(store_.parts(), ref, bytes.data(), bytes.size());
    if (!EngineOk()) return Failed(row, "reading the part");
    old = DecodePartRecord(bytes.data());
  }
  // Apply changes a copy, since WritePart needs the old description to remove its key.
  PartRecord part = old;
  ReorderWish wish;
  std::string error = reader_.Apply(row.fields, part, wish);
  if (!error.empty()) {
    // Nothing has been written for this row yet, so it can be dropped. True tells the caller that
    // the store is still usable, not that the row went in.
    rejected[row.line] = error;
    return true;
  }
  part.FreeLink = 0;
  // A flag in the row overrides the rule; without one the part's new values decide.
  part.OnReorderList = wish.flag_given ? wish.flag : BelongsOnReorderList(part);
  // Noted now, because WritePart gives a new part its ref.
  bool existed = ref != 0;
  if (!WritePart(row, ref, part, old) || !WriteEntry(row, part, wish)) return false;
  ++(existed ? updated : added);
  return true;
}

}  // namespace

bool ExportParts(const std::string& dir, std::ostream& out, std::ostream& err) {
  OpenStore store(dir, err, false);
  if (!store.open() || !store.Lock()) return false;
  bool ok = WriteAll(store, out);
  if (!ok)
    err << "stockhand-db: reading PARTS failed (code " << EngineError()
        << "); stockhand-db check tells what is wrong, stockhand-db rebuild repairs it\n";
  // Unlock stands first so that it also runs after a failed walk.
  return store.Unlock() && ok;
}

bool ImportParts(const std::string& dir, std::istream& in, std::ostream& out) {
  CsvReader csv(in);
  std::vector<std::string> fields;
  std::string error;
  int line = 0;
  PartRowReader reader;
  // An error still empty after this test means that Next found no row at all.
  if (!csv.Next(fields, line, error) || !error.empty() ||
      !(error = reader.SetHeader(fields)).empty()) {
    out << "line 1: " << (error.empty() ? "there is no header row" : error)
        << "; nothing is imported\n";
    return false;
  }
  std::vector<GoodRow> rows;
  std::map<std::string, int> line_of;
  std::map<int, std::string> rejected;
  while (csv.Next(fields, line, error)) {
    // An empty line arrives as a single empty field; it is skipped without being counted as
    // rejected.
    if (error.empty() && fields.size() == 1 && fields[0].empty()) continue;  // an empty line
    std::string number = error.empty() ? reader.Number(fields, error) : "";
    if (error.empty() && line_of.count(number))
      error = "part number already on line " + std::to_string(line_of[number]);
    if (!error.empty()) {
      rejected[line] = error;
      continue;
    }
    // Only a row accepted so far claims its number. One that Apply turns down later has claimed it
    // already, so a repeat of that number is rejected too.
    line_of[number] = line;
    rows.push_back({line, number, fields});
  }
  OpenStore store(dir, out, true);
  if (!store.open()) return false;
  Importer importer(store, reader, out);
  bool written = true;
  // 250 rows make stretches of 100, 100 and 50; a failed write ends both loops.
  for (size_t first = 0; written && first < rows.size(); first += kRowsPerLock) {
    if (!store.Lock()) return false;
    for (size_t i = first; written && i < std::min(rows.size(), first + kRowsPerLock); ++i)
      written = importer.Row(rows[i]);
    // The changes are written out by the unlock, so a failure here concerns the whole stretch and
    // the message names its first row.
    if (written && !store.Unlock()) {
      out << "line " << rows[first].line << " and after: writing out failed (code " << EngineError()
          << "); the import stops here\n";
      written = false;
    }
  }
  // No line is in both maps, as a row rejected above never reaches the importer. The merged map
  // gives the messages in line order.
  rejected.merge(importer.rejected);
  for (const auto& [at, why] : rejected)
    out << "line " << at << ": " << why << "; the row is not imported\n";
  out << "imported: " << importer.added << " parts added, " << importer.updated << " updated, "
      << rejected.size() << " rows rejected\n";
  return written && rejected.empty();
}

}  // namespace stockhand
