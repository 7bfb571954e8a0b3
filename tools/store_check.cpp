/*
 * Checks a keyed file's structure first and then, for PARTS and REORDER, holds the live records
 * against the index entries and the other file. CheckStoreFile gets the entries from the engine's
 * check and the records from the raw slots; RecordChecker compares the two and adds its findings
 * to one problem list. Shape must pass before the records are looked at, since it confirms the
 * slot length they were cut by. An unsound other file only switches off the comparison between the
 * files.
 */
#include "store_check.h"

#include <filesystem>
#include <map>

#include "inventory/inventory_files.h"
#include "inventory/records.h"
#include "isam/integrity.h"
#include "isam/names.h"
#include "raw_slots.h"

namespace stockhand {
namespace {

enum class Kind { kParts, kReorder, kOther };

// What a record of each file must have, and how its keys are made.
struct FileRules {
  int32_t record_length;
  int key_count;
  const char* key_names[2];
};
constexpr FileRules kPartsRules{kPartRecordSize, 2, {"part-number", "description"}};
constexpr FileRules kReorderRules{kReorderRecordSize, 1, {"part-number", nullptr}};

// The last part of the path must match exactly, so "data/PARTS" is kParts but "data/PARTS.DAT" is
// kOther.
Kind KindOf(const std::string& name) {
  std::string base = std::filesystem::path(name).filename().string();
  if (base == kPartsFileName) return Kind::kParts;
  if (base == kReorderFileName) return Kind::kReorder;
  return Kind::kOther;
}

std::string SiblingName(const std::string& name, const char* sibling) {
  return (std::filesystem::path(name).parent_path() / sibling).string();
}

// A key or part number as a problem line shows it: trailing blanks dropped, control bytes \xHH.
std::string Shown(const std::string& text) {
  static const char kHex[] = "0123456789ABCDEF";
  // An empty or all-blank text gives npos, which the loop condition catches, so it is shown as an
  // empty pair of quotes.
  size_t end = text.find_last_not_of(' ');
  std::string out = "\"";
  for (size_t i = 0; end != std::string::npos && i <= end; ++i) {
    // Unsigned, so that a byte of 0x80 or more is not taken for a negative value below 0x20; such
    // bytes pass through as they are. Byte 0x1F becomes \x1F, and a quote becomes \x22 so that it
    // cannot look like the closing one.
    auto b = static_cast<uint8_t>(text[i]);
    if (b < 0x20 || b == 0x7F || b == '"') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += char(b);
    }
  }
  return out + "\"";
}

// The entries of each record: refs to (key number, key).
using EntriesByRef = std::multimap<int32_t, std::pair<int, std::string>>;
// The keys of one index, for look-ups by key.
using KeySet = std::multimap<std::string, int32_t>;

EntriesByRef ByRef(const std::vector<ListedEntry>& entries) {
  EntriesByRef out;
  for (const ListedEntry& e : entries) out.emplace(e.ref, std::make_pair(e.index, e.key));
  return out;
}

KeySet KeysOf(const std::vector<ListedEntry>& entries, int index) {
  KeySet out;
  for (const ListedEntry& e : entries)
    if (e.index == index) out.emplace(e.key, e.ref);
  return out;
}

// Holds the entries twice, by record and by part number, for its two kinds of look-up. The problem
// list stays the caller's and must outlive the checker.
class RecordChecker {
 public:
  RecordChecker(Kind kind, const std::vector<ListedEntry>& entries,
                std::vector<std::string>& problems)
      : kind_(kind),
        rules_(kind == Kind::kParts ? kPartsRules : kReorderRules),
        by_ref_(ByRef(entries)),
        part_numbers_(KeysOf(entries, 1)),
        problems_(problems) {}

  // false when the slots cannot be held to the rules at all (another record length or key count)
  bool Shape(const RawSlots& raw);
  void Records(const RawSlots& raw, const KeySet* other_numbers);
  void SystemRecords(const RawSlots& raw);

 private:
  void OwnEntries(int32_t ref, const std::string& who, const std::string (&want)[2]);
  void Problem(std::string text) { problems_.push_back(std::move(text)); }

  Kind kind_;
  FileRules rules_;
  EntriesByRef by_ref_;
  KeySet part_numbers_;
  std::vector<std::string>& problems_;
};

bool RecordChecker::Shape(const RawSlots& raw) {
  const DataHeader& h = raw.header;
  if (h.record_length != rules_.record_length || h.key_count != rules_.key_count) {
    Problem("record length " + std::to_string(h.record_length) + " and key count " +
            std::to_string(h.key_count) + " are not those of this file (" +
            std::to_string(rules_.record_length) + ", " + std::to_string(rules_.key_count) + ")");
    return false;
  }
  return true;
}

// A wrong entry can give two problems: if record 7 holds part 1-P1002 but its only part-number
// entry says 1-P1001, one line names the wrong entry and another the lack of a right one.
void RecordChecker::OwnEntries(int32_t ref, const std::string& who, const std::string (&want)[2]) {
  for (int k = 1; k <= rules_.key_count; ++k) {
    bool own = false;
    auto [from, to] = by_ref_.equal_range(ref);
    for (auto it = from; it != to; ++it) {
      if (it->second.first != k) continue;
      if (it->second.second == want[k - 1]) {
        own = true;
      } else {
        Problem(who + ": " + rules_.key_names[k - 1] + " entry " + Shown(it->second.second) +
                " is not made from the record (that would be " + Shown(want[k - 1]) + ")");
      }
    }
    if (!own) Problem(who + ": no " + std::string(rules_.key_names[k - 1]) + " entry");
  }
}

void RecordChecker::Records(const RawSlots& raw, const KeySet* other_numbers) {
  // The smaller of the header's count and the slots really read is the limit: with slots_used 10
  // but 8 slots read, last is 7. With no slots at all it is -1 and the loop does not run.
  int32_t last = std::min<int32_t>(raw.header.slots_used, int32_t(raw.slots.size()) - 1);
  for (int32_t ref = 1; ref <= last; ++ref) {
    const std::vector<uint8_t>& slot = raw.slots[size_t(ref)];
    if (!IsLiveSlot(slot)) continue;
    std::string number, description;
    bool flagged = false;
    int number_length = 0;
    if (kind_ == Kind::kParts) {
      PartRecord part = DecodePartRecord(slot.data());
      number = part.PartNumber, description = part.Description, flagged = part.OnReorderList;
      // The length byte is taken from the slot itself for the range test below; in PARTS it
      // follows the flag byte, so it sits one further on than in REORDER.
      number_length = slot[5];
    } else {
      number = DecodeReorderRecord(slot.data()).PartNumber;
      number_length = slot[4];
    }
    std::string who = "record " + std::to_string(ref) + " (" + Shown(number) + ")";
    // A length of 0 or 21 ends the work on this record, as keys made from such a number would say
    // nothing useful about its entries.
    if (number_length < 1 || number_length > kPartNumberCapacity) {
      Problem(who + ": part number length " + std::to_string(number_length) + " outside 1..20");
      continue;
    }
    // For REORDER the description is empty, and its key count of 1 keeps OwnEntries from looking
    // at want[1].
    const std::string want[2] = {MakeKey(number, kPartNumberKeyWidth),
                                 MakeKey(description, kDescriptionKeyWidth)};
    OwnEntries(ref, who, want);
    if (!other_numbers) continue;
    bool listed = other_numbers->count(want[0]) > 0;
    if (kind_ == Kind::kParts && flagged && !listed)
      Problem(who + ": flagged for reorder, but REORDER has no entry for it");
    if (kind_ == Kind::kParts && !flagged && listed)
      Problem(who + ": REORDER has an entry for it, but it is not flagged for reorder");
    if (kind_ == Kind::kReorder && !listed) Problem(who + ": PARTS has no such part");
  }
}

void RecordChecker::SystemRecords(const RawSlots& raw) {
  for (int i = 1; i <= kSystemRecordCount; ++i) {
    std::string number = std::to_string(i) + "-";
    auto it = part_numbers_.find(MakeKey(number, kPartNumberKeyWidth));
    bool present = false;
    // The record number comes from the index, so it is held to the slots read before it is used as
    // a subscript.
    if (it != part_numbers_.end() && it->second >= 1 && size_t(it->second) < raw.slots.size()) {
      const std::vector<uint8_t>& slot = raw.slots[size_t(it->second)];
      PartRecord part = DecodePartRecord(slot.data());
      present = IsLiveSlot(slot) && part.Description == kSystemRecordDescription;
    }
    if (!present) Problem("system record " + Shown(number) + " is missing");
  }
}

// The part-number keys of the other inventory file, or nullptr when it cannot be trusted.
const KeySet* OtherNumbers(const std::string& other, KeySet& holder) {
  std::vector<ListedEntry> entries;
  if (!CheckKeyedFile(other, nullptr, &entries).sound()) return nullptr;
  // The returned pointer points at holder, so the caller must keep holder alive as long as it uses
  // the result.
  holder = KeysOf(entries, 1);
  return &holder;
}

}  // namespace

std::vector<std::string> CheckStoreFile(const std::string& name) {
  std::vector<ListedEntry> entries;
  IntegrityReport report = CheckKeyedFile(name, nullptr, &entries);
  Kind kind = KindOf(name);
  // An unsound file returns with its structural problems alone; for kOther the structural check is
  // all there is.
  if (!report.sound() || kind == Kind::kOther) return report.problems;
  std::vector<std::string> problems;
  RecordChecker checker(kind, entries, problems);
  RawSlots raw;
  std::string error;
  const FileRules& rules = kind == Kind::kParts ? kPartsRules : kReorderRules;
  if (!ReadRawSlots(MakeKeyedFileNames(name).data, rules.record_length, raw, error)) return {error};
  if (!checker.Shape(raw)) return problems;
  KeySet holder;
  const KeySet* other = OtherNumbers(
      SiblingName(name, kind == Kind::kParts ? kReorderFileName : kPartsFileName), holder);
  checker.Records(raw, other);
  // Only for PARTS, because SystemRecords decodes the slots as part records.
  if (kind == Kind::kParts) checker.SystemRecords(raw);
  return problems;
}

}  // namespace stockhand
