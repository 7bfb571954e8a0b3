/*
 * Walks both files under their write locks and mends each mismatch between a part's flag byte and
 * REORDER. BringReorderInStep opens and locks the files, then InStep makes two passes: Parts goes
 * from each live part to its entry, and Orphans from each live entry to its part. The first
 * failure ends the passes, and changes already made are not undone here. Files that were opened
 * are unlocked and closed on success and failure alike.
 */
#include "reorder_step.h"

#include "file_copy.h"
#include "inventory/data_directory.h"
#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/engine.h"
#include "raw_slots.h"
#include "reorder_entries.h"
#include "tool_store.h"

namespace stockhand {
namespace {

constexpr size_t kFlagAt = 4;  // OnReorderList in the part record

std::string Who(const char* file, int32_t ref, const std::string& number) {
  size_t end = number.find_last_not_of(' ');
  return std::string(file) + ": record " + std::to_string(ref) + " (\"" +
         (end == std::string::npos ? "" : number.substr(0, end + 1)) + "\")";
}

class InStep {
 public:
  InStep(const std::string& dir, InventoryFiles& files, std::ostream& out)
      : dir_(dir), files_(files), out_(out) {}
  bool Parts();
  bool Orphans();

 private:
  // Prints the engine's current code, so it must come before any further engine call. It returns
  // false so that callers can pass the failure straight on.
  bool Failed(const std::string& what) {
    out_ << what << " failed (code " << EngineError() << ")\n";
    return false;
  }
  bool Part(int32_t ref, std::vector<uint8_t>& bytes);

  std::string dir_;
  InventoryFiles& files_;
  std::ostream& out_;
};

bool InStep::Part(int32_t ref, std::vector<uint8_t>& bytes) {
  PartRecord part = DecodePartRecord(bytes.data());
  int32_t entry = FindReorderEntry(files_.reorder, part.PartNumber);
  // An entry number of 0 is ambiguous: only kIsamNoKey means there is no entry. Any other error
  // must stop the pass, or a flag could be changed on the strength of a failed look-up.
  if (!EngineOk() && EngineError() != kIsamNoKey) return Failed("a REORDER look-up");
  bool flagged = bytes[kFlagAt] != 0, listed = entry != 0;
  if (flagged == listed) return true;
  std::string who = Who(kPartsFileName, ref, part.PartNumber);
  // With level 3, a flagged part with quantity 2 gets a new entry, while one with quantity 5 goes
  // on to have its flag cleared. A negative level never belongs on the list.
  if (flagged && BelongsOnReorderList(part)) {
    if (!AddReorderEntry(files_.reorder, part, TodayDayNumber(), part.ReorderQuantity))
      return Failed("adding a REORDER entry");
    out_ << who << " was flagged for reorder without a REORDER entry: the entry is added\n";
    return true;
  }
  // The byte is changed in the buffer as it was read, not in a re-encoded record, so the rest is
  // written back untouched.
  bytes[kFlagAt] = listed ? 1 : 0;
  RewriteRecord(files_.parts, ref, bytes.data(), bytes.size());
  if (!EngineOk()) return Failed("rewriting a part");
  out_ << who
       << (listed ? " has a REORDER entry: its reorder flag is set\n"
                  : " was flagged for reorder without a REORDER entry and its quantity is above "
                    "its reorder level: the flag is cleared\n");
  return true;
}

bool InStep::Parts() {
  std::vector<uint8_t> bytes(kPartRecordSize);
  for (int32_t ref = 1; ref < RecordSlotCount(files_.parts); ++ref) {
    ReadRecord(files_.parts, ref, bytes.data(), bytes.size());
    if (!EngineOk()) return Failed("reading PARTS");
    if (IsLiveSlot(bytes) && !Part(ref, bytes)) return false;
  }
  return true;
}

bool InStep::Orphans() {
  std::vector<uint8_t> bytes(kReorderRecordSize);
  for (int32_t ref = 1; ref < RecordSlotCount(files_.reorder); ++ref) {
    ReadRecord(files_.reorder, ref, bytes.data(), bytes.size());
    if (!EngineOk()) return Failed("reading REORDER");
    if (!IsLiveSlot(bytes)) continue;
    ReorderRecord entry = DecodeReorderRecord(bytes.data());
    int32_t part = 0;
    LookupKey(files_.parts, kPartNumberKey, part, MakeKey(entry.PartNumber, kPartNumberKeyWidth));
    if (EngineOk()) continue;
    if (EngineError() != kIsamNoKey) return Failed("a PARTS look-up");
    std::string error;
    // The copy is saved before the removal, so a failed write leaves the entry in REORDER instead
    // of losing it.
    if (!AppendToFile(DataDirectory(dir_).Path("REORDER.BAD"), bytes, error)) {
      out_ << error << '\n';
      return false;
    }
    if (!RemoveReorderEntry(files_.reorder, entry.PartNumber, ref))
      return Failed("removing a REORDER entry");
    out_ << Who(kReorderFileName, ref, entry.PartNumber)
         << " belongs to no part: removed and set aside in REORDER.BAD\n";
  }
  return true;
}

}  // namespace

bool BringReorderInStep(const std::string& dir, bool may_create_reorder, std::ostream& out) {
  InventoryFiles files;
  bool ok = OpenStoreFiles(files, dir, may_create_reorder, out);
  if (!ok) out << "the reorder flags cannot be put in step: PARTS and REORDER do not both open\n";
  if (ok && !(LockForTool(files.parts) && LockForTool(files.reorder))) {
    out << "the reorder flags cannot be put in step: another station holds the files\n";
    ok = false;
  }
  if (ok) {
    InStep step(dir, files, out);
    ok = step.Parts() && step.Orphans();
  }
  for (KeyedFile** file : {&files.parts, &files.reorder}) {
    if (!*file) continue;
    UnlockFile(*file);
    // Unlocking and closing can fail too, and either failure makes the result false.
    ok = ok && EngineOk();
    CloseKeyedFile(*file);
    ok = ok && EngineOk();
  }
  return ok;
}

}  // namespace stockhand
