// The integrity checker and the dump of stockhand-db. Both read the files themselves, trusting
// no value before checking it, so that any damage becomes a problem line (never a crash and
// never an endless walk: every chain and path is bounded and every page visited once).
#include "isam/integrity.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

#include "base/bytes.h"
#include "isam/engine.h"
#include "isam/file_io.h"
#include "isam/index_tree.h"
#include "isam/keyed_file.h"
#include "isam/layout.h"
#include "isam/names.h"

namespace stockhand {
namespace {

// A key as the dump shows it between double quotes: a quote, a backslash and control bytes are
// written as \", \\ and \xHH, so that every entry stays on one line with its three fields.
std::string QuotedKey(const uint8_t* key) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out = "\"";
  for (int i = 1; i <= key[0]; ++i) {
    uint8_t b = key[i];
    if (b == '"' || b == '\\') {
      out += '\\';
      out += static_cast<char>(b);
    } else if (b < 0x20 || b == 0x7F) {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + "\"";
}

constexpr size_t kMaxProblems = 200;
// The walks keep one mark per slot or page. A header and a (sparse) file claiming more than this
// are far beyond any store's files; only the first ones are walked, so that the marks stay small.
constexpr int32_t kMaxWalk = int32_t{1} << 24;

struct IndexInfo {
  IndexHeader header;
  int key_length = 0;
  int32_t section_offset = 0;
  int32_t limit = 0;  // pages used, or the pages the file holds when it is shorter
};

// The files of one keyed file, opened read-only in spirit (nothing is written).
class Inspector {
 public:
  Inspector(std::string_view name, FileSystem& fs, bool check_refs)
      : names_(MakeKeyedFileNames(name)), fs_(fs), check_refs_(check_refs) {}

  std::vector<std::string> problems;
  std::vector<std::string>* lines = nullptr;   // dump output when set
  std::vector<ListedEntry>* listed = nullptr;  // every entry of the trees when set

  void Run();

 private:
  void Problem(std::string text) {
    if (problems.size() < kMaxProblems) problems.push_back(std::move(text));
  }
  void Line(std::string text) {
    if (lines) lines->push_back(std::move(text));
  }
  int32_t Capped(const std::string& what, const char* unit, int32_t limit) {
    if (limit <= kMaxWalk) return limit;
    Problem(what + ": " + std::to_string(limit) + " " + unit + ", more than the " +
            std::to_string(kMaxWalk) + " this check walks; the rest is not checked");
    return kMaxWalk;
  }
  bool Read(FileIo& io, uint64_t offset, void* buf, size_t n) {
    size_t got = 0;
    return io.ReadAt(offset, buf, n, &got) == 0 && got == n;
  }
  bool OpenData();
  void CheckDataChain();
  bool OpenIndexes();
  void CheckCompanion();
  bool ReplayableImage(const std::vector<uint8_t>& dia, size_t* pos);
  void CheckIndex(int k);
  void WalkChain(FileIo& io, int32_t first, int32_t count, int32_t limit,
                 const std::function<uint64_t(int32_t)>& position, const std::string& what,
                 std::vector<uint8_t>& mark);
  void WalkTree(int k, int32_t page, int depth, std::vector<uint8_t>& mark, int* leaf_depth,
                IndexEntry* prev, bool* have_prev, int32_t* entries);
  bool LoadPage(int k, int32_t page, PageImage* image);

  KeyedFileNames names_;
  FileSystem& fs_;
  bool check_refs_;
  std::unique_ptr<FileIo> data_, index_;
  DataHeader data_header_;
  uint64_t data_size_ = 0, index_size_ = 0;
  std::vector<uint8_t> free_records_;
  std::vector<std::string> entry_lines_;  // the dump's entries, after every header
  std::vector<IndexInfo> indexes_;
  int32_t row_size_ = 0;
};

bool Inspector::OpenData() {
  if (fs_.Open(names_.data, &data_)) {
    Problem("cannot open the data file " + names_.data);
    return false;
  }
  uint8_t bytes[kDataHeaderSize];
  if (data_->Size(&data_size_) || !Read(*data_, 0, bytes, sizeof bytes)) {
    Problem("the data file is shorter than its header");
    return false;
  }
  data_header_ = DecodeDataHeader(bytes);
  const DataHeader& h = data_header_;
  Line("data: first free " + std::to_string(h.first_free) + ", free count " +
       std::to_string(h.free_count) + ", slots used " + std::to_string(h.slots_used) +
       ", record length " + std::to_string(h.record_length) + ", key count " +
       std::to_string(h.key_count) + ", update in progress " +
       std::to_string(h.update_in_progress));
  if (h.record_length < kMinRecordLength) Problem("record length below 21");
  if (h.key_count < 0 || h.key_count > kMaxKeys) Problem("key count outside 0..100");
  if (h.slots_used < 0) Problem("negative slots used");
  if (h.update_in_progress) Problem("the update-in-progress byte is set");
  if (h.record_length < kMinRecordLength || h.key_count < 0 || h.key_count > kMaxKeys ||
      h.slots_used < 0)
    return false;
  uint64_t need = (static_cast<uint64_t>(h.slots_used) + 1) * uint64_t(h.record_length);
  if (data_size_ < need)
    Problem("the data file holds " + std::to_string(data_size_ / uint64_t(h.record_length)) +
            " slots, fewer than slots used + 1");
  return true;
}

void Inspector::WalkChain(FileIo& io, int32_t first, int32_t count, int32_t limit,
                          const std::function<uint64_t(int32_t)>& position, const std::string& what,
                          std::vector<uint8_t>& mark) {
  std::string chain = what + " free chain:";
  int32_t steps = 0;
  for (int32_t slot = first; slot != -1;) {
    if (slot < 1 || slot > limit) {
      Problem(what + ": free link " + std::to_string(slot) + " outside 1.." +
              std::to_string(limit));
      break;
    }
    if (mark[static_cast<size_t>(slot)]) {
      Problem(what + ": free chain returns to " + std::to_string(slot) + " (a cycle)");
      break;
    }
    mark[static_cast<size_t>(slot)] = 1;
    ++steps;
    if (lines && chain.size() < 4000) chain.append(1, ' ').append(std::to_string(slot));
    uint8_t link[4];
    if (!Read(io, position(slot), link, 4)) {
      Problem(what + ": freed slot " + std::to_string(slot) + " lies past the end of the file");
      break;
    }
    slot = GetI32(link);
  }
  Line(chain);
  if (steps != count)
    Problem(what + ": free chain holds " + std::to_string(steps) + " slots, header says " +
            std::to_string(count));
}

void Inspector::CheckDataChain() {
  const DataHeader& h = data_header_;
  // Slots past the end of the file were reported already; the walk stays inside the file.
  int64_t in_file = int64_t(data_size_ / uint64_t(h.record_length)) - 1;
  int32_t limit = int32_t(std::max<int64_t>(0, std::min<int64_t>(h.slots_used, in_file)));
  limit = Capped("data", "slots", limit);
  free_records_.assign(static_cast<size_t>(limit) + 1, 0);
  WalkChain(
      *data_, h.first_free, h.free_count, limit,
      [&](int32_t s) { return uint64_t(s) * uint64_t(h.record_length); }, "data", free_records_);
}

bool Inspector::OpenIndexes() {
  int kc = data_header_.key_count;
  if (kc == 0) return false;
  if (fs_.Open(names_.index, &index_) || index_->Size(&index_size_)) {
    Problem("cannot open the index file " + names_.index);
    return false;
  }
  indexes_.assign(static_cast<size_t>(kc) + 1, IndexInfo{});
  for (int k = 1; k <= kc; ++k) {
    IndexInfo& info = indexes_[static_cast<size_t>(k)];
    info.section_offset = row_size_;
    uint8_t bytes[kIndexHeaderSize];
    if (!Read(*index_, uint64_t(row_size_), bytes, sizeof bytes)) {
      Problem("index " + std::to_string(k) + ": header lies past the end of the index file");
      return false;
    }
    info.header = DecodeIndexHeader(bytes);
    info.key_length = KeyLengthForPageSize(info.header.page_size);
    if (info.key_length == 0) {
      Problem("index " + std::to_string(k) + ": invalid page size " +
              std::to_string(info.header.page_size));
      return false;
    }
    row_size_ += info.header.page_size;
  }
  // Every page needs its whole row: rows are counted whole (rounded down), so a page in a row
  // that the file holds only a part of counts as past the end. A part-row after every counted
  // row is what a failed append leaves; the next append writes the whole row over it.
  if (index_size_ < uint64_t(row_size_))
    Problem("the index file holds " + std::to_string(index_size_) +
            " bytes, less than its header row of " + std::to_string(row_size_));
  return true;
}

// An entry the open's repair would replay: a page image (its count first, 1..62) or a header
// image (1000), each whole and naming an index of this file and a page inside it.
bool Inspector::ReplayableImage(const std::vector<uint8_t>& dia, size_t* pos) {
  size_t p = *pos;
  uint16_t word = GetU16(&dia[p]);
  if (p + 4 > dia.size()) return false;
  int key = GetU16(&dia[p + 2]) & 0xFF;
  int kc = data_header_.key_count;
  if (word == 1000) {
    if (key > kc || p + 4 + kIndexHeaderSize + 4 > dia.size()) return false;
    *pos = p + 4 + kIndexHeaderSize + 4;
    return true;
  }
  if (word < 1 || word > kMaxEntries || key < 1 || key > kc) return false;
  size_t body = 2 + size_t(word) * size_t(indexes_[size_t(key)].key_length + 9);
  if (p + 12 + body > dia.size()) return false;
  int32_t page = GetI32(&dia[p + 4 + body]);
  int32_t rows = 0;
  for (int k = 1; k <= kc; ++k) rows = std::max(rows, indexes_[size_t(k)].header.pages_used);
  if (page < 1 || page > rows) return false;
  *pos = p + 12 + body;
  return true;
}

// A companion file with its marker is consistent (its change areas are only flags). Without
// the marker the next open replays the images that follow the first byte: an entry it cannot
// replay makes the program refuse the file (10180), and images it can replay change the files
// in ways this check cannot vouch for. A missing companion file is made afresh by the open.
void Inspector::CheckCompanion() {
  if (!fs_.Exists(names_.companion)) return;
  std::unique_ptr<FileIo> io;
  uint64_t size = 0;
  if (fs_.Open(names_.companion, &io) || io->Size(&size)) {
    Problem("cannot open the companion file " + names_.companion);
    return;
  }
  constexpr uint64_t kMaxCompanion = uint64_t{64} << 20;
  if (size > kMaxCompanion) {
    Problem("the companion file holds " + std::to_string(size) + " bytes, far more than any");
    return;
  }
  std::vector<uint8_t> dia(size);
  if (size && !Read(*io, 0, dia.data(), dia.size())) {
    Problem("cannot read the companion file " + names_.companion);
    return;
  }
  if (size >= 3 && GetU16(&dia[1]) == kConsistentMarker) return;
  int images = 0;
  for (size_t pos = 1; pos + 2 <= dia.size();) {
    if (GetU16(&dia[pos]) == kConsistentMarker) break;
    size_t at = pos;
    if (!ReplayableImage(dia, &pos)) {
      Problem("the companion file has no consistent marker and at byte " + std::to_string(at) +
              " an entry the open cannot replay (the program refuses the file with 10180)");
      return;
    }
    ++images;
  }
  if (images > 0)
    Problem("the companion file has no consistent marker and holds " + std::to_string(images) +
            " change images that the next open would replay");
}

bool Inspector::LoadPage(int k, int32_t page, PageImage* image) {
  const IndexInfo& info = indexes_[static_cast<size_t>(k)];
  uint8_t raw[kExpandedPageSize];
  uint64_t at = uint64_t(page) * uint64_t(row_size_) + uint64_t(info.section_offset);
  std::string where = "index " + std::to_string(k) + " page " + std::to_string(page);
  if (!Read(*index_, at, raw, size_t(info.header.page_size))) {
    Problem(where + ": lies past the end of the index file");
    return false;
  }
  if (!UnpackPage(raw, info.key_length, image)) {
    uint16_t count = GetU16(raw);
    Problem(where + (count < 1 || count > kMaxEntries
                         ? ": entry count " + std::to_string(count) + " outside 1..62"
                         : ": a key is longer than the key length"));
    return false;
  }
  return true;
}

void Inspector::WalkTree(int k, int32_t page, int depth, std::vector<uint8_t>& mark,
                         int* leaf_depth, IndexEntry* prev, bool* have_prev, int32_t* entries) {
  const IndexInfo& info = indexes_[static_cast<size_t>(k)];
  std::string where = "index " + std::to_string(k) + " page " + std::to_string(page);
  if (page < 1 || page > info.limit) {
    Problem("index " + std::to_string(k) + ": child link " + std::to_string(page) + " outside 1.." +
            std::to_string(info.limit));
    return;
  }
  if (mark[size_t(page)]) {
    Problem(where + (mark[size_t(page)] == 1 ? ": is on the free chain and in the tree"
                                             : ": is reached twice (a cycle or shared page)"));
    return;
  }
  mark[size_t(page)] = 2;
  if (depth > kMaxDepth) {
    Problem(where + ": lies deeper than 8 levels");
    return;
  }
  auto image = std::make_unique<PageImage>();
  if (!LoadPage(k, page, image.get())) return;
  const PageImage& pg = *image;
  if (depth > 1 && pg.count < kMinEntries)
    Problem(where + ": holds " + std::to_string(pg.count) + " entries, fewer than 31");
  bool leaf = pg.entries[0].child == 0;
  if (leaf && *leaf_depth == 0) *leaf_depth = depth;
  if (leaf && *leaf_depth != depth) Problem(where + ": leaf at another depth than the others");
  PartDescriptor order;
  order.duplicates = info.header.duplicates != 0;
  for (int i = 0; i <= pg.count; ++i) {
    const IndexEntry& e = pg.entries[i];
    if (i > 0) {
      if (*have_prev) {
        int c = CompareKeys(prev->key, e.key);
        if (c == 0 && order.duplicates) c = prev->ref < e.ref ? -1 : (prev->ref > e.ref ? 1 : 0);
        if (c >= 0) Problem(where + ": entry " + std::to_string(i) + " is out of key order");
      }
      *prev = e;
      *have_prev = true;
      ++*entries;
      if (listed)
        listed->push_back(ListedEntry{
            k, std::string(reinterpret_cast<const char*>(e.key + 1), size_t(e.key[0])), e.ref});
      if (lines)
        entry_lines_.push_back(std::to_string(k) + "\t" + QuotedKey(e.key) + "\t" +
                               std::to_string(e.ref));
      bool bad_ref = e.ref < 1 || e.ref > data_header_.slots_used ||
                     (size_t(e.ref) < free_records_.size() && free_records_[size_t(e.ref)]);
      if (check_refs_ && bad_ref)
        Problem(where + ": entry " + std::to_string(i) + " refers to record " +
                std::to_string(e.ref) + ", which is not a record in use");
    }
    if (leaf && e.child != 0) Problem(where + ": a leaf with a child link");
    if (!leaf && e.child == 0) Problem(where + ": an inner page with a missing child");
    if (!leaf && e.child != 0)
      WalkTree(k, e.child, depth + 1, mark, leaf_depth, prev, have_prev, entries);
    if (problems.size() >= kMaxProblems) return;
  }
}

void Inspector::CheckIndex(int k) {
  const IndexInfo& info = indexes_[static_cast<size_t>(k)];
  const IndexHeader& h = info.header;
  std::string name = "index " + std::to_string(k);
  Line(name + ": key length " + std::to_string(info.key_length) + ", duplicates " +
       (h.duplicates ? "yes" : "no") + ", root " + std::to_string(h.root) + ", entries " +
       std::to_string(h.entry_count) + ", pages used " + std::to_string(h.pages_used) +
       ", first free " + std::to_string(h.first_free) + ", free count " +
       std::to_string(h.free_count));
  if (h.pages_used < 0) {
    Problem(name + ": negative pages used");
    return;
  }
  int64_t rows = int64_t(index_size_ / uint64_t(row_size_)) - 1;
  if (h.pages_used > rows) {
    Problem(name + ": pages used " + std::to_string(h.pages_used) + " but the index file holds " +
            std::to_string(std::max<int64_t>(rows, 0)) + " whole rows of pages");
    indexes_[size_t(k)].limit = int32_t(std::max<int64_t>(rows, 0));
  } else {
    indexes_[size_t(k)].limit = h.pages_used;
  }
  indexes_[size_t(k)].limit = Capped(name, "pages", indexes_[size_t(k)].limit);
  const int32_t limit = indexes_[size_t(k)].limit;
  std::vector<uint8_t> mark(size_t(limit) + 1, 0);
  WalkChain(
      *index_, h.first_free, h.free_count, limit,
      [&](int32_t p) { return uint64_t(p) * uint64_t(row_size_) + info.section_offset; }, name,
      mark);
  int32_t entries = 0;
  if (h.root != 0) {
    int leaf_depth = 0;
    IndexEntry prev{};
    bool have_prev = false;
    WalkTree(k, h.root, 1, mark, &leaf_depth, &prev, &have_prev, &entries);
  }
  if (entries != h.entry_count)
    Problem(name + ": the tree holds " + std::to_string(entries) + " entries, header says " +
            std::to_string(h.entry_count));
  for (int32_t p = 1; p <= limit && problems.size() < kMaxProblems; ++p)
    if (!mark[size_t(p)])
      Problem(name + " page " + std::to_string(p) + ": neither in the tree nor free");
}

void Inspector::Run() {
  if (!OpenData()) return;
  CheckDataChain();
  bool indexes = OpenIndexes();
  if (indexes || data_header_.key_count == 0) CheckCompanion();
  if (!indexes) return;
  for (int k = 1; k <= data_header_.key_count && problems.size() < kMaxProblems; ++k) CheckIndex(k);
  for (std::string& line : entry_lines_) Line(std::move(line));
}

}  // namespace

IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs, bool check_refs) {
  Inspector inspector(name, fs ? *fs : EngineFs(), check_refs);
  inspector.Run();
  return IntegrityReport{std::move(inspector.problems)};
}

IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs,
                               std::vector<ListedEntry>* entries) {
  Inspector inspector(name, fs ? *fs : EngineFs(), true);
  inspector.listed = entries;
  inspector.Run();
  return IntegrityReport{std::move(inspector.problems)};
}

IntegrityReport CheckKeyedFile(std::string_view name, FileSystem* fs) {
  return CheckKeyedFile(name, fs, true);
}

bool DumpKeyedFile(std::string_view name, std::vector<std::string>& lines, FileSystem* fs) {
  Inspector inspector(name, fs ? *fs : EngineFs(), false);
  inspector.lines = &lines;
  inspector.Run();
  for (const std::string& p : inspector.problems) lines.push_back("problem: " + p);
  return inspector.problems.empty();
}

}  // namespace stockhand
