/*
 * Runs a keyboard-driven list over part of an index and hands back the entry the user stopped on.
 * BrowseIndex saves and restores console and index state around one Browse object, whose Run picks
 * a starting window, then loops: carry out the pending command, show the lines, turn the next key
 * into a command. The window is a vector of lines plus a current line, and scrolling extends it at
 * either end by seeking its own top or bottom entry again. Once lines have changed, ReadRows must
 * run before ShowRows, because new lines carry no text yet. Engine failures travel up as Step
 * values, with the code kept in error_.
 */
#include "isam/index_browser.h"

#include <algorithm>

#include "base/bytes.h"
#include "isam/status.h"
#include "isam/status_internal.h"
#include "kit/console.h"
#include "kit/keys.h"

namespace stockhand {
namespace {

constexpr uint16_t Ch(uint8_t c) { return c; }
// The low byte stays 0, which is what makes Matches compare the scan code instead of the
// character.
constexpr uint16_t Scan(uint8_t s) { return static_cast<uint16_t>(s << 8); }

// A key shorter than the bound stays whole, so "7" against the low key "7-" compares as less and
// falls below the range.
std::string_view Prefix(std::string_view key, size_t length) {
  return key.substr(0, std::min(key.size(), length));
}

}  // namespace

// With low "B" and high "BD", the key "BDX" is cut to "BD" and is in range, while "BE" lies above
// it. An empty bound cuts the key to nothing, which compares equal, so that side is open.
bool KeyInRange(std::string_view key, std::string_view low, std::string_view high) {
  return Prefix(key, low.size()) >= low && Prefix(key, high.size()) <= high;
}

// ---- The command-key table ----

BrowseKeyTable::BrowseKeyTable() {
  // The 23 single keys at 4 bytes and the two pairs at 6 take 104 of the 200 bytes, leaving room
  // for 24 more single keys. The constructor appends without the check SetKey makes, so a default
  // added here has to be counted against the limit.
  const struct {
    uint16_t code;
    int command;
  } singles[] = {
      {0, kBrowseQuit},  // Ctrl+Break
      {Scan(kScanF1), kBrowseHelp},
      {Scan(kScanHome), kBrowseFirstPage},
      {Scan(kScanUp), kBrowseLineUp},
      {Scan(kScanPgUp), kBrowsePageUp},
      {Scan(kScanLeft), kBrowseShiftLeft},
      {Scan(kScanRight), kBrowseShiftRight},
      {Scan(kScanEnd), kBrowseLastPage},
      {Scan(kScanDown), kBrowseLineDown},
      {Scan(kScanPgDn), kBrowsePageDown},
      {Scan(kScanCtrlPgDn), kBrowseLastPage},
      {Scan(kScanCtrlPgUp), kBrowseFirstPage},
      {Ch(CtrlKey('C')), kBrowsePageDown},
      {Ch(CtrlKey('D')), kBrowseShiftRight},
      {Ch(CtrlKey('E')), kBrowseLineUp},
      {Ch(kKeyEnter), kBrowseSelect},
      {Ch(CtrlKey('R')), kBrowsePageUp},
      {Ch(CtrlKey('S')), kBrowseShiftLeft},
      {Ch(CtrlKey('W')), kBrowseLineUp},
      {Ch(CtrlKey('X')), kBrowseLineDown},
      {Ch(CtrlKey('Z')), kBrowseLineDown},
      {Ch(kKeyEsc), kBrowseQuit},
      {Ch('+'), kBrowseRebuild},
  };
  for (const auto& s : singles) entries_.push_back({1, {s.code, 0}, s.command});
  entries_.push_back({2, {Ch(CtrlKey('Q')), Ch(CtrlKey('C'))}, kBrowseLastPage});
  entries_.push_back({2, {Ch(CtrlKey('Q')), Ch(CtrlKey('R'))}, kBrowseFirstPage});
}

int BrowseKeyTable::bytes_used() const {
  int bytes = 0;
  for (const Entry& e : entries_) bytes += 2 + 2 * e.count;
  return bytes;
}

// Any count but 2 is taken as 1. A single key and a pair that begins with the same key are
// separate entries, so setting one leaves the other in place.
bool BrowseKeyTable::SetKey(int command, int count, uint16_t first, uint16_t second) {
  count = count == 2 ? 2 : 1;
  for (Entry& e : entries_) {
    if (e.count == count && e.keys[0] == first && (count == 1 || e.keys[1] == second)) {
      e.command = command;
      return true;
    }
  }
  // Replacing a command above needs no room and works on a full table; an append may fill the
  // table to exactly 200 bytes.
  if (bytes_used() + 2 + 2 * count > kBrowseKeyTableBytes) return false;
  entries_.push_back({count, {first, count == 2 ? second : uint16_t{0}}, command});
  return true;
}

// The extended test keeps the two kinds of key apart: a plain character never matches a scan-code
// entry, even when its scan code is the same.
bool BrowseKeyTable::Matches(uint16_t code, const PcKey& key) {
  const uint8_t ch = static_cast<uint8_t>(code & 0xFF);
  if (ch != 0) return !key.extended() && key.ch == ch;
  return key.extended() && key.scan == static_cast<uint8_t>(code >> 8);
}

// Single keys are looked up first, so a single entry for some key hides every pair that starts
// with it.
int BrowseKeyTable::CommandFor(Console& console, const PcKey& key) const {
  for (const Entry& e : entries_)
    if (e.count == 1 && Matches(e.keys[0], key)) return e.command;
  bool pair_started = false;
  for (const Entry& e : entries_) pair_started |= e.count == 2 && Matches(e.keys[0], key);
  if (!pair_started) return kBrowseNone;
  // The second key is read only when the first one opens a pair, since this read takes a key from
  // the console. If it completes no pair, both keys are used up and the result is no command.
  const PcKey second = console.ReadPcKey();
  for (const Entry& e : entries_)
    if (e.count == 2 && Matches(e.keys[0], key) && Matches(e.keys[1], second)) return e.command;
  return kBrowseNone;
}

// ---- One browse ----
namespace {

// Key and record number together name a place in the index. The window is found again by this
// pair, not by a remembered index position.
struct Entry {
  std::string key;
  int32_t ref = 0;
};

// kEnd means that no entry was found and leaves error_ alone; kError means error_ already holds
// the code.
enum class Step { kOk, kEnd, kError };

// Run returns these, but a command routine's non-zero result goes back through the same value.
constexpr int kResultCommand = 0;
constexpr int kResultEmpty = 1;
constexpr int kResultError = 2;

class Browse {
 public:
  // The row count is clamped here once, so 2 becomes 4 and 30 becomes 20, and the rest of the
  // class can rely on n_. The setup and the request are held by reference and must outlive the
  // object.
  Browse(Console& console, const IndexBrowserSetup& setup, const BrowseRequest& request)
      : console_(console),
        setup_(setup),
        req_(request),
        n_(std::clamp(request.rows, kBrowseMinRows, kBrowseMaxRows)),
        scratch_(request.record_size) {}

  int Run(int32_t& ref, std::string& key, int& command);
  // The code of the failure that ended the browse with result 2.
  int16_t error() const { return error_; }

 private:
  // Index moves, each retried on class 2.
  template <typename Op>
  Step Retry(Op op);
  Step SeekAndRef(const Entry& at, int16_t direction, Entry& out);
  Step After(Entry& out);
  Step Before(Entry& out);
  Step SeekFirst(Entry& out);

  bool InRange(const Entry& e) const { return KeyInRange(e.key, req_.low_key, req_.high_key); }
  // Sets both refs from the entry, so a rebuilt line loses an earlier locked mark and its record
  // is tried again.
  static BrowseRow RowOf(const Entry& e) { return BrowseRow{e.key, e.ref, {}, e.ref}; }
  // Takes entry_ref, not ref, because ref may be -1 and would not lead back to the entry.
  Entry EntryOf(const BrowseRow& r) const { return Entry{r.key, r.entry_ref}; }

  Step FillForward(const Entry& first);
  Step InsertEarlier(int limit, int& inserted, bool& index_start, int keep_row);
  Step AppendLater(int limit, int& appended, bool& index_end);
  // Fills the window around `e` (at or before it, else after it); false: nothing in range.
  Step Rebuild(const Entry& e, int old_row, bool& found);
  Step Start(const Entry& e, bool& found);
  Step FirstPage();
  Step LastPage();

  Step ReadRows();
  void ShowRows();
  enum class Selected { kStay, kDone, kError };
  Selected ReadSelected();

  // Commands; each returns kError to end the browse with result 2, or sets done_.
  Step Carry(int command);
  Step ScrollUp(int k, bool line);
  Step ScrollDown(int k, bool line);

  Console& console_;
  const IndexBrowserSetup& setup_;
  const BrowseRequest& req_;
  const int n_;
  std::vector<BrowseRow> rows_;
  int current_ = 0;  // 0-based
  int shift_ = 0;
  // Meaningful only after a step has returned kError.
  int16_t error_ = 0;
  bool done_ = false;
  int result_ = kResultCommand;
  int command_ = kBrowseNone;
  // Lines are built from this buffer, so that filling the window leaves the caller's record buffer
  // alone.
  std::vector<uint8_t> scratch_;
};

// Runs op until it succeeds or fails for good. Only class 2 repeats, and the 50th such failure is
// returned as an error like any other class.
template <typename Op>
Step Browse::Retry(Op op) {
  for (int attempt = 1;; ++attempt) {
    op();
    if (EngineOk()) return Step::kOk;
    const int cls = ErrorClass();
    if (cls == 1) return Step::kEnd;
    if (cls == 2 && attempt < kBrowseMoveAttempts) continue;
    error_ = EngineError();
    return Step::kError;
  }
}

Step Browse::SeekAndRef(const Entry& at, int16_t direction, Entry& out) {
  out = at;
  return Retry([&] {
    // The move takes key and ref by reference and may change them, so each attempt starts again
    // from the wanted entry.
    out = at;
    setup_.moves.seek_key_and_ref(req_.file, req_.key_number, out.ref, out.key, direction);
  });
}

Step Browse::After(Entry& out) {
  return Retry([&] { setup_.moves.key_after(req_.file, req_.key_number, out.ref, out.key); });
}

Step Browse::Before(Entry& out) {
  return Retry([&] { setup_.moves.key_before(req_.file, req_.key_number, out.ref, out.key); });
}

// The entry found can lie past the high key, so callers still test InRange.
Step Browse::SeekFirst(Entry& out) {
  return Retry([&] {
    out.key = req_.low_key;
    out.ref = 0;
    setup_.moves.seek_key(req_.file, req_.key_number, out.ref, out.key);
  });
}

// The window := `first` and the entries after it while they are in range. The index position
// must stand on `first`.
Step Browse::FillForward(const Entry& first) {
  rows_.assign(1, RowOf(first));
  while (static_cast<int>(rows_.size()) < n_) {
    Entry next;
    const Step s = After(next);
    if (s == Step::kError) return s;
    // Leaving the range ends the fill just as the end of the index does; a short window is a
    // normal result.
    if (s == Step::kEnd || !InRange(next)) break;
    rows_.push_back(RowOf(next));
  }
  return Step::kOk;
}

// Inserts up to `limit` earlier in-range entries at the top (the last lines drop off), and
// more while the line `keep_row` has not yet come down to its row (-1: no such wish).
// `index_start`: the index holds no entry at all before line 1.
Step Browse::InsertEarlier(int limit, int& inserted, bool& index_start, int keep_row) {
  inserted = 0;
  index_start = false;
  if (rows_.empty()) return Step::kOk;
  Entry e;
  // The index position may have been left at the other end of the window, so the walk starts from
  // a fresh seek. If the top entry has been deleted meanwhile, its place still serves as the
  // starting point.
  Step s = SeekAndRef(EntryOf(rows_.front()), 0, e);
  if (s == Step::kOk) {
    s = Before(e);
  } else if (s == Step::kEnd) {
    s = SeekAndRef(EntryOf(rows_.front()), -1, e);  // the entry before its place
  }
  // Set only when the first move finds nothing. An earlier entry that is merely out of range, or
  // an index that runs out during the loop below, leaves it false.
  if (s == Step::kEnd) index_start = true;
  // Either wish keeps the loop going: with limit 0 and keep_row 5, five entries go in and the line
  // that was on top ends at index 5.
  while (s == Step::kOk && InRange(e) && (inserted < limit || keep_row > inserted)) {
    rows_.insert(rows_.begin(), RowOf(e));
    if (static_cast<int>(rows_.size()) > n_) rows_.pop_back();
    ++inserted;
    s = Before(e);
  }
  return s == Step::kError ? s : Step::kOk;
}

// The mirror of InsertEarlier: entries go in at the bottom and the top lines drop off once the
// window holds more than n_.
Step Browse::AppendLater(int limit, int& appended, bool& index_end) {
  appended = 0;
  index_end = false;
  if (rows_.empty()) return Step::kOk;
  Entry e;
  Step s = SeekAndRef(EntryOf(rows_.back()), 0, e);
  if (s == Step::kOk) {
    s = After(e);
  } else if (s == Step::kEnd) {
    s = SeekAndRef(EntryOf(rows_.back()), 1, e);  // the entry after its place
  }
  if (s == Step::kEnd) index_end = true;
  while (s == Step::kOk && InRange(e) && appended < limit) {
    rows_.push_back(RowOf(e));
    if (static_cast<int>(rows_.size()) > n_) rows_.erase(rows_.begin());
    ++appended;
    if (appended < limit) s = After(e);
  }
  return s == Step::kError ? s : Step::kOk;
}

// Passing the wanted place instead of a line lets this work when the entry itself is gone: a
// neighbour takes its row. Without any entry in range it empties the window, reports found as
// false and leaves current_ as it was.
Step Browse::Rebuild(const Entry& at, int old_row, bool& found) {
  found = false;
  Entry e;
  Step s = SeekAndRef(at, -1, e);
  if (s == Step::kError) return s;
  bool have = s == Step::kOk && InRange(e);
  if (!have) {
    // If an entry was found but lies out of range, the next one may be the first inside it. If
    // nothing lies at or before the place, the search turns forward from there.
    s = s == Step::kOk ? After(e) : SeekAndRef(at, 1, e);
    if (s == Step::kError) return s;
    have = s == Step::kOk && InRange(e);
  }
  if (!have) {
    rows_.clear();
    return Step::kOk;
  }
  found = true;
  if (FillForward(e) == Step::kError) return Step::kError;
  // Earlier entries fill the window, and bring the entry back down to its old row.
  int inserted = 0;
  bool start = false;
  // With 19 rows, a fill of 10 leaves room for 9, so up to 9 earlier entries go in even if old_row
  // is 5. With a full window room is 0 and old_row alone decides.
  const int room = n_ - static_cast<int>(rows_.size());
  if (InsertEarlier(room, inserted, start, old_row) == Step::kError) return Step::kError;
  current_ = inserted;
  return Step::kOk;
}

Step Browse::Start(const Entry& at, bool& found) {
  found = true;
  current_ = 0;
  if (KeyInRange(at.key, req_.low_key, req_.high_key)) {
    Entry e;
    Step s = SeekAndRef(at, 1, e);
    // No entry at or after the start, so the nearest one before it is tried; if that fails too,
    // the index is empty.
    if (s == Step::kEnd) s = SeekAndRef(at, -1, e);
    if (s == Step::kError) return s;
    if (s == Step::kEnd) {
      found = false;
      return Step::kOk;
    }
    if (!InRange(e)) {
      // The window stays empty until the first or last page is asked for; a range without
      // any entry ends the browse at once.
      rows_.clear();
      Entry first;
      s = SeekFirst(first);
      if (s == Step::kError) return s;
      found = s == Step::kOk && InRange(first);
      return Step::kOk;
    }
    return FillForward(e);
  }
  // A start outside the range is moved to the bound it lies beyond. The -1 says there is no old
  // row to return to, so earlier entries only fill free lines.
  const bool below = Prefix(at.key, req_.low_key.size()) < req_.low_key;
  return Rebuild(Entry{below ? req_.low_key : req_.high_key, at.ref}, -1, found);
}

Step Browse::FirstPage() {
  current_ = 0;
  Entry e;
  const Step s = SeekFirst(e);
  if (s == Step::kError) return s;
  if (s == Step::kEnd || !InRange(e)) {
    rows_.clear();
    return Step::kOk;
  }
  return FillForward(e);
}

Step Browse::LastPage() {
  std::string top = req_.high_key;
  // Padding puts the seek key after the keys that merely begin with the high key: "7-" followed by
  // 0xFF bytes sorts after "7-ZZ", which is still in range.
  top.resize(kMaxKeyLength, static_cast<char>(0xFF));
  Entry e;
  Step s = SeekAndRef(Entry{top, 0x0FFFFFFF}, -1, e);
  if (s == Step::kError) return s;
  rows_.clear();
  if (s == Step::kEnd || !InRange(e)) return Step::kOk;
  rows_.push_back(RowOf(e));
  while (static_cast<int>(rows_.size()) < n_) {
    s = Before(e);
    if (s == Step::kError) return s;
    if (s == Step::kEnd || !InRange(e)) break;
    // The walk runs backwards, so each entry goes in at the front to keep the lines in index
    // order.
    rows_.insert(rows_.begin(), RowOf(e));
  }
  current_ = static_cast<int>(rows_.size()) - 1;
  return Step::kOk;
}

Step Browse::ReadRows() {
  for (BrowseRow& row : rows_) {
    // A line already marked locked is not read again on a scroll; it keeps the mark until a
    // rebuild replaces the line.
    if (row.ref != kBrowseLockedRef) {
      setup_.moves.read_record(req_.file, row.ref, scratch_.data(), scratch_.size());
      if (!EngineOk()) {
        // Lower classes concern this one record and cost only its line; from class 3 up the browse
        // ends.
        if (ErrorClass() >= 3) {
          error_ = EngineError();
          return Step::kError;
        }
        row.ref = kBrowseLockedRef;
      }
    }
    // For a locked line the buffer does not hold that line's record, so the builder has to go by
    // row.ref.
    req_.builder(row, req_.key_number, scratch_.data(), static_cast<int32_t>(scratch_.size()));
    if (row.text.size() > kBrowseTextCapacity) row.text.resize(kBrowseTextCapacity);
  }
  return Step::kOk;
}

void Browse::ShowRows() {
  // All n_ lines are shown, the unfilled ones with an empty row, so that text from a fuller window
  // can be overwritten. shift_ goes by reference, so a limit set by one line's display applies to
  // the lines after it.
  for (int i = 0; i < n_; ++i) {
    BrowseRow empty;
    BrowseRow& row = i < static_cast<int>(rows_.size()) ? rows_[static_cast<size_t>(i)] : empty;
    req_.display(row, req_.key_number, i + 1, req_.first_row, i == current_, shift_);
  }
}

// kDone means the caller's buffer holds a live record. kStay means the browse goes on, unless
// done_ was set because the range has become empty.
Browse::Selected Browse::ReadSelected() {
  if (rows_.empty() || current_ >= static_cast<int>(rows_.size())) return Selected::kStay;
  const BrowseRow& row = rows_[static_cast<size_t>(current_)];
  if (row.ref == kBrowseLockedRef) return Selected::kStay;
  setup_.moves.read_record(req_.file, row.ref, req_.record, req_.record_size);
  if (!EngineOk() && ErrorClass() >= 3) {
    error_ = EngineError();
    return Selected::kError;
  }
  if (EngineOk() && GetU32(req_.record) == 0) return Selected::kDone;
  // Freed meanwhile, or locked: never returned. The window is built again around it.
  bool found = false;
  // EntryOf makes a copy, which matters because Rebuild replaces rows_ and the reference row dies
  // with it.
  if (Rebuild(EntryOf(row), current_, found) == Step::kError) return Selected::kError;
  if (!found) {
    done_ = true;
    result_ = kResultEmpty;
    return Selected::kStay;
  }
  return ReadRows() == Step::kError ? Selected::kError : Selected::kStay;
}

// A page scroll leaves the highlight on its row, while a line scroll puts it on the entry just
// above the old top.
Step Browse::ScrollUp(int k, bool line) {
  if (rows_.empty()) {
    done_ = true;
    result_ = kResultEmpty;
    return Step::kOk;
  }
  int inserted = 0;
  bool start = false;
  if (InsertEarlier(k, inserted, start, -1) == Step::kError) return Step::kError;
  // Nothing precedes the top line in the whole index, so the window is built anew from that line,
  // which picks up changes made meanwhile.
  if (inserted == 0 && start) {
    bool found = false;
    if (Rebuild(EntryOf(rows_.front()), 0, found) == Step::kError) return Step::kError;
    current_ = 0;
  } else if (line) {
    // With 9 entries inserted the old top is now at index 9, so the entry before it is at 8.
    current_ = inserted > 0 ? inserted - 1 : current_;
  }
  return ReadRows();
}

Step Browse::ScrollDown(int k, bool line) {
  if (rows_.empty()) {
    done_ = true;
    result_ = kResultEmpty;
    return Step::kOk;
  }
  const int last_row = static_cast<int>(rows_.size()) - 1;
  const int keep = current_;
  int appended = 0;
  bool end = false;
  if (AppendLater(k, appended, end) == Step::kError) return Step::kError;
  if (appended == 0) {
    // With no later entry in the whole index the window is built again (showing changes made
    // meanwhile) with the last entry kept on its row.
    bool found = false;
    if (end && Rebuild(EntryOf(rows_.back()), last_row, found) == Step::kError)
      return Step::kError;
    const int last = static_cast<int>(rows_.size()) - 1;
    current_ = line ? std::min(keep, last) : last;
  } else {
    const int filled = static_cast<int>(rows_.size());
    // For a line move, 19 filled lines with 9 appended give index 10, the first new entry. For a
    // page move the highlight keeps its row, held to the last filled line.
    current_ = line ? filled - appended : std::min(keep, filled - 1);
  }
  return ReadRows();
}

Step Browse::Carry(int command) {
  // command_ is set only once the record has been read, so a line that is locked or freed keeps
  // the browse open.
  if (command == kBrowseSelect || (command >= kBrowseFirstExit && command <= kBrowseLastExit)) {
    const Selected s = ReadSelected();
    if (s == Selected::kError) return Step::kError;
    if (s == Selected::kDone) {
      done_ = true;
      command_ = command;
    }
    return Step::kOk;
  }
  switch (command) {
    case kBrowseQuit:
      done_ = true;
      command_ = command;
      return Step::kOk;
    case kBrowseFirstPage:
      if (FirstPage() == Step::kError) return Step::kError;
      return ReadRows();
    case kBrowseLastPage:
      if (LastPage() == Step::kError) return Step::kError;
      return ReadRows();
    case kBrowseShiftLeft:
      if (shift_ > 0) --shift_;
      return Step::kOk;
    case kBrowseShiftRight:
      // Wraps to 0 after 31999.
      shift_ = (shift_ + 1) % kBrowseShiftLimit;
      return Step::kOk;
    case kBrowseLineUp:
      if (current_ > 0) {
        --current_;
        return Step::kOk;
      }
      // Moving past the edge brings in half a window, so the next few line moves need no index
      // access.
      return ScrollUp(n_ / 2, true);
    case kBrowseLineDown:
      if (current_ + 1 < static_cast<int>(rows_.size())) {
        ++current_;
        return Step::kOk;
      }
      return ScrollDown(n_ / 2, true);
    case kBrowsePageUp:
      return ScrollUp(n_, false);
    case kBrowsePageDown:
      return ScrollDown(n_, false);
    case kBrowseRebuild: {
      // Unlike the scrolls, a rebuild on an empty window does nothing, and the first-page and
      // last-page commands can still fill it.
      if (rows_.empty()) return Step::kOk;
      bool found = false;
      const BrowseRow row = rows_[static_cast<size_t>(current_)];
      if (Rebuild(EntryOf(row), current_, found) == Step::kError) return Step::kError;
      return ReadRows();
    }
    default:
      return Step::kOk;  // 0, 1, help and unknown commands
  }
}

int Browse::Run(int32_t& ref, std::string& key, int& command) {
  bool found = false;
  if (Start(Entry{key, ref}, found) == Step::kError) return kResultError;
  if (!found) return kResultEmpty;
  if (ReadRows() == Step::kError) return kResultError;
  // The caller's command runs before anything is shown, so passing 5 opens the browse on the last
  // page.
  int pending = command;
  for (;;) {
    if (pending >= kBrowseFirstRoutine && pending <= kBrowseLastRoutine) {
      if (req_.routine) {
        const Selected s = ReadSelected();
        if (s == Selected::kError) return kResultError;
        if (s == Selected::kDone) {
          const BrowseRow& row = rows_[static_cast<size_t>(current_)];
          // The routine works on copies, so changing its ref or key does not alter the window; the
          // rebuild below uses the line's own entry.
          int32_t routine_ref = row.ref;
          std::string routine_key = row.key;
          int result = 0;
          // pending goes in by reference, and what the routine leaves there runs next, before the
          // window is shown. If it stays at 18, the routine is called again for the rebuilt
          // current line.
          req_.routine(req_.file, req_.record, routine_ref, routine_key, req_.key_number, pending,
                       result, static_cast<int32_t>(req_.record_size));
          // Leaves ref, key and command as the caller passed them, apart from what the routine
          // itself can reach.
          if (result != 0) return result;
          bool again = false;
          if (Rebuild(EntryOf(row), current_, again) == Step::kError) return kResultError;
          if (ReadRows() == Step::kError) return kResultError;
          continue;
        }
      }
      pending = kBrowseNone;
    } else if (Carry(pending) == Step::kError) {
      return kResultError;
    }
    // Tested before showing, so an ending command draws nothing more.
    if (done_) break;
    ShowRows();
    pending = setup_.keys.CommandFor(console_, console_.ReadPcKey());
  }
  // When the range turned out empty, ref and key keep the caller's values. Quitting on a locked
  // line still gives its real record number, through entry_ref.
  if (result_ == kResultCommand && !rows_.empty()) {
    const BrowseRow& row = rows_[static_cast<size_t>(std::min<int>(current_, rows_.size() - 1))];
    ref = row.entry_ref;
    key = row.key;
  }
  command = command_;
  return result_;
}

}  // namespace

int BrowseIndex(Console& console, const IndexBrowserSetup& setup, const BrowseRequest& request,
                int32_t& ref, std::string& key, int& command) {
  const uint8_t attr = console.text_attr();
  const CursorShape shape = console.cursor_shape();
  console.HiddenCursor();
  // The earlier refind state is read before it is set, so that a caller who already had it on
  // finds it still on afterwards.
  bool refind = false;
  GetRefind(request.file, request.key_number, refind);
  SetRefind(request.file, request.key_number);
  Browse browse(console, setup, request);
  const int result = browse.Run(ref, key, command);
  const int16_t code = result == kResultError ? browse.error() : 0;
  if (!refind) ClearRefind(request.file, request.key_number);
  console.SetCursorShape(shape);
  console.SetTextAttr(attr);
  // The status comes last, so that results 0 and 1 do not leave behind the code of an index move
  // that merely ran out of entries.
  BeginStatus();
  FinishStatus(code);
  return result;
}

}  // namespace stockhand
