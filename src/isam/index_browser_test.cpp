// The index browser over a real index in memory: the key range, the start, scrolling and paging,
// rebuilding, stale and locked rows, the command-key table and the retry of class-2 moves.
#include "isam/index_browser.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "base/bytes.h"
#include "isam/status_internal.h"
#include "isam/test_support.h"
#include "kit/headless.h"

namespace stockhand {
namespace {

// Browses a small index whose keys run K001, K002 and so on, and checks what the window showed and
// what came back. A test fills the file, queues its keystrokes in the headless console and then
// calls Run, because BrowseIndex takes its input from that queue. The builder turns a record into
// row text; the display copies text, highlight and shift into the fixture, where the test reads
// them afterwards. Two tests replace an engine call in setup_.moves to produce lock failures. The
// plain tests at either end check the key range and the command-key table without a file.
constexpr int kRecordLength = 32;

std::string Key(int i) {
  char k[16];
  std::snprintf(k, sizeof k, "K%03d", i);
  return k;
}

class IndexBrowserTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    file_ = MakeOneIndex(false, 10, "B");
  }
  // The file is closed before the base fixture's own teardown; file_ is still null if SetUp did
  // not get as far as making it.
  void TearDown() override {
    if (file_) CloseKeyedFile(file_);
    EngineTest::TearDown();
  }
  // Records 1..count with keys K001.. (the record holds its key after the free link).
  void Fill(int count) {
    LockFile(file_);
    // The record for key i lands in refs_[i - 1], which holds as long as a test calls Fill once.
    for (int i = 1; i <= count; ++i) refs_.push_back(Insert(Key(i)));
    UnlockFile(file_);
  }
  // The caller must hold the file's lock, since InsertKey refuses to work without it. The record
  // goes in first because its number, returned in ref, is half of the index entry.
  int32_t Insert(const std::string& key) {
    uint8_t rec[kRecordLength] = {};
    PutShortString(rec + 4, 20, key);
    int32_t ref = 0;
    InsertRecord(file_, ref, rec);
    EXPECT_TRUE(EngineOk());
    InsertKey(file_, 1, ref, key);
    EXPECT_TRUE(EngineOk());
    return ref;
  }
  // Takes the entry out before the record, so that no key is left pointing at a freed record. It
  // locks the file itself and can therefore be called from a display callback in the middle of a
  // browse.
  void Remove(int i) {
    LockFile(file_);
    RemoveKey(file_, 1, refs_[i - 1], Key(i));
    RemoveRecord(file_, refs_[i - 1]);
    UnlockFile(file_);
  }

  int Run(std::string low, std::string high, std::string start, int rows = 10) {
    BrowseRequest r;
    r.file = file_;
    r.key_number = 1;
    r.low_key = std::move(low);
    r.high_key = std::move(high);
    r.first_row = 5;
    r.rows = rows;
    r.record = record_;
    r.record_size = sizeof record_;
    r.builder = [this](BrowseRow& row, int, const uint8_t* rec, int32_t) {
      ++built_;
      // A locked row carries kBrowseLockedRef in place of a record number, so its text must not be
      // taken from rec.
      row.text = row.ref == kBrowseLockedRef ? "LOCKED" : GetShortString(rec + 4, 20);
    };
    r.display = [this](BrowseRow& row, int, int index, int, bool highlighted, int& shift) {
      // Line numbers count from 1. The vector grows but does not shrink, so its size is the
      // highest line drawn since it was last cleared.
      lines_.resize(static_cast<size_t>(std::max<int>(lines_.size(), index)));
      lines_[static_cast<size_t>(index - 1)] = row.text;
      if (highlighted) highlighted_ = index;
      shift_ = shift;
    };
    // The start key, ref_ and command_ are set afresh for each run, while lines_, highlighted_,
    // shift_ and built_ carry over from the run before.
    key_ = std::move(start);
    ref_ = 0;
    command_ = 0;
    return BrowseIndex(h_.console(), setup_, r, ref_, key_, command_);
  }
  void Press(uint8_t scan) { h_.Press(ExtendedKey(scan)); }
  void Type(std::string_view keys) { h_.Type(keys); }
  // Needs a run that has drawn a highlighted line, because highlighted_ starts at 0 and lines
  // count from 1.
  std::string Highlighted() const { return lines_[static_cast<size_t>(highlighted_ - 1)]; }

  KeyedFile* file_ = nullptr;
  std::vector<int32_t> refs_;
  HeadlessConsole h_;
  IndexBrowserSetup setup_;
  uint8_t record_[kRecordLength] = {};
  std::vector<std::string> lines_;
  int highlighted_ = 0;
  int shift_ = 0;
  int built_ = 0;
  std::string key_;
  int32_t ref_ = 0;
  int command_ = 0;
};

// Each bound is compared over its own length. BX passes the high bound B because its first
// character alone is compared, while C fails; an empty bound sets no limit.
TEST(KeyRange, CutToTheBoundsLengths) {
  EXPECT_TRUE(KeyInRange("7-ABC", "7-", "7-"));
  EXPECT_FALSE(KeyInRange("8-ABC", "7-", "7-"));
  EXPECT_FALSE(KeyInRange("6-ZZZ", "7-", "7-"));
  EXPECT_TRUE(KeyInRange("anything", "", ""));
  EXPECT_TRUE(KeyInRange("A", "", "B"));
  EXPECT_TRUE(KeyInRange("BX", "", "B"));
  EXPECT_FALSE(KeyInRange("C", "", "B"));
}

TEST_F(IndexBrowserTest, WindowLinesAreHeldToFourAndTwenty) {
  Fill(30);
  Type("\x1b");
  EXPECT_EQ(Run("", "", "", 30), 0);
  EXPECT_EQ(lines_.size(), 20u);
  EXPECT_EQ(lines_[19], "K020");
  // Without this the 20 lines of the first run would still be counted after the second.
  lines_.clear();
  Type("\x1b");
  EXPECT_EQ(Run("", "", "", 2), 0);
  EXPECT_EQ(lines_.size(), 4u);
  EXPECT_EQ(command_, kBrowseQuit);
}

// No keystroke is queued: the browse returns 1 before it builds a row or needs input, and the
// engine's status stays good.
TEST_F(IndexBrowserTest, ARangeWithoutEntriesEndsAtOnce) {
  Fill(5);
  EXPECT_EQ(Run("X", "X", "X"), 1);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(built_, 0);
}

TEST_F(IndexBrowserTest, SelectStartsAtTheCallersKeyAndReturnsItsRecord) {
  Fill(30);
  Press(kScanDown);
  Press(kScanDown);
  Type("\r");
  EXPECT_EQ(Run("", "", "K012"), 0);
  EXPECT_EQ(command_, kBrowseSelect);
  EXPECT_EQ(key_, "K014");
  // Two steps down from K012 reach K014, the fourteenth record, which is element 13 of refs_.
  EXPECT_EQ(ref_, refs_[13]);
  EXPECT_EQ(GetShortString(record_ + 4, 20), "K014");
  EXPECT_EQ(lines_[0], "K012");
}

// The prefix K00 admits K001 to K009. On the empty window Down ends the browse with 1, whereas
// Home shows the range from its first entry and End goes to its last.
TEST_F(IndexBrowserTest, AStartBeyondTheRangeLeavesTheWindowEmptyUntilHomeOrEnd) {
  Fill(30);
  Press(kScanDown);
  EXPECT_EQ(Run("K00", "K00", "K00X"), 1);  // K00X lies in range but after K009: beyond
  lines_.clear();
  Press(kScanHome);
  Type("\r");
  EXPECT_EQ(Run("K00", "K00", "K00X"), 0);
  EXPECT_EQ(key_, "K001");
  Press(kScanEnd);
  Type("\r");
  EXPECT_EQ(Run("K00", "K00", "K00X"), 0);
  EXPECT_EQ(key_, "K009");
}

TEST_F(IndexBrowserTest, UpAtTheStartOfTheRangeAndDownAtItsEndChangeNothing) {
  Fill(30);
  Press(kScanUp);
  Type("\x1b");
  EXPECT_EQ(Run("K01", "K01", ""), 0);  // key below the range: starts at K010
  EXPECT_EQ(lines_[0], "K010");
  EXPECT_EQ(Highlighted(), "K010");
  // The window holds K010..K019; Down to the last line, then once more.
  for (int i = 0; i < 10; ++i) Press(kScanDown);
  Type("\x1b");
  EXPECT_EQ(Run("K01", "K01", ""), 0);
  EXPECT_EQ(lines_[9], "K019");
  // Escape also hands back the highlighted key, which is how the test sees where the ten Downs
  // ended: nine reach the last line and the tenth has no effect.
  EXPECT_EQ(key_, "K019");
}

TEST_F(IndexBrowserTest, UpOnLineOneScrollsHalfAWindowAndHighlightsTheEntryAbove) {
  Fill(60);
  Press(kScanUp);
  Type("\r");
  EXPECT_EQ(Run("", "", "K030", 19), 0);
  EXPECT_EQ(key_, "K029");        // directly above the old first line
  EXPECT_EQ(lines_[0], "K021");   // 9 earlier entries came in
  EXPECT_EQ(highlighted_, 9);
}

TEST_F(IndexBrowserTest, DownPastTheLastLineAndThePageKeys) {
  Fill(60);
  for (int i = 0; i < 10; ++i) Press(kScanDown);  // line 10 then scroll by 5
  Type("\r");
  EXPECT_EQ(Run("", "", "K001"), 0);
  EXPECT_EQ(key_, "K011");
  EXPECT_EQ(lines_[0], "K006");
  EXPECT_EQ(highlighted_, 6);
  Press(kScanPgDn);
  Type("\r");
  EXPECT_EQ(Run("", "", "K001"), 0);
  EXPECT_EQ(lines_[0], "K011");
  EXPECT_EQ(key_, "K011");  // the highlight keeps its row
  Press(kScanPgUp);
  Type("\r");
  EXPECT_EQ(Run("", "", "K021"), 0);
  EXPECT_EQ(lines_[0], "K011");
  EXPECT_EQ(key_, "K011");
  // Page down at the end of the range: the highlight goes to the last line.
  Press(kScanPgDn);
  Type("\r");
  // The prefix K05 ends the range at K059, only eight entries after K051, so there is no further
  // page to show.
  EXPECT_EQ(Run("", "K05", "K051"), 0);
  EXPECT_EQ(key_, "K059");
}

// The high key is padded to ten characters, so it admits K015 itself and nothing longer. The start
// K099 lies above it, and the window is filled backwards from K015: ten lines, K006 to K015.
TEST_F(IndexBrowserTest, AStartKeyAboveAFullLengthHighKeyEndsTheWindowOnTheLastEntry) {
  Fill(30);
  Type("\r");
  EXPECT_EQ(Run("", "K015      ", "K099"), 0);
  EXPECT_EQ(key_, "K015");
  EXPECT_EQ(lines_[9], "K015");
  EXPECT_EQ(lines_[0], "K006");
  EXPECT_EQ(highlighted_, 10);
}

TEST_F(IndexBrowserTest, ShiftWrapsAtThirtyTwoThousandAndStopsAtZero) {
  Fill(3);
  Press(kScanLeft);
  Type("\x1b");
  Run("", "", "");
  EXPECT_EQ(shift_, 0);
  // Exactly as many steps as the limit bring the shift back to 0. The last run then shows that two
  // steps right and one left count as 1.
  for (int i = 0; i < kBrowseShiftLimit; ++i) Press(kScanRight);
  Type("\x1b");
  Run("", "", "");
  EXPECT_EQ(shift_, 0);
  Press(kScanRight);
  Press(kScanRight);
  Press(kScanLeft);
  Type("\x1b");
  Run("", "", "");
  EXPECT_EQ(shift_, 1);
}

TEST_F(IndexBrowserTest, ARemovedEntryIsNeverSelectedTheWindowIsRebuilt) {
  Fill(10);
  // Remove K003 while the window shows it: done by the display on its first call.
  bool removed = false;
  // The request is built here and not by Run, because this display has to change the file while
  // the browse is going on.
  BrowseRequest r;
  r.file = file_;
  r.rows = 5;
  r.record = record_;
  r.record_size = sizeof record_;
  r.builder = [](BrowseRow& row, int, const uint8_t* rec, int32_t) {
    row.text = GetShortString(rec + 4, 20);
  };
  std::vector<std::string> shown(5);
  r.display = [&](BrowseRow& row, int, int index, int, bool, int&) {
    shown[static_cast<size_t>(index - 1)] = row.text;
    if (!removed && index == 5) {
      removed = true;
      Remove(3);
    }
  };
  Press(kScanDown);
  Press(kScanDown);
  Type("\r");  // on K003, freed: rebuilt around the entry before its place, not selected
  Type("\r");  // now on K002
  key_ = "K001";
  EXPECT_EQ(BrowseIndex(h_.console(), setup_, r, ref_, key_, command_), 0);
  EXPECT_EQ(key_, "K002");
  EXPECT_EQ(GetShortString(record_ + 4, 20), "K002");
  EXPECT_EQ(shown[0], "K001");
  EXPECT_EQ(shown[1], "K002");
  EXPECT_EQ(shown[2], "K004");
}

// A class-2 status, as another station's lock leaves it.
void FailLocked() {
  BeginStatus();
  FinishStatus(kIsamLockRefused);
}

TEST_F(IndexBrowserTest, ALockedRecordShowsItsPlaceholderUntilRebuilt) {
  Fill(5);
  // Static, so that the lambda below can use it without a capture and still convert to a plain
  // function pointer.
  static int32_t locked_ref;
  locked_ref = refs_[0];
  setup_.moves.read_record = [](KeyedFile* f, int32_t ref, uint8_t* rec, size_t size) {
    if (ref == locked_ref) return FailLocked();
    ReadRecord(f, ref, rec, size);
  };
  Type("\r");  // the placeholder line cannot be selected
  h_.Press(CharKey('+'));  // rebuilt while still locked: still the placeholder
  h_.Press(ExtendedKey(kScanF1));  // nothing
  Type("\x1b");
  EXPECT_EQ(Run("", "", ""), 0);
  EXPECT_EQ(command_, kBrowseQuit);
  // The locked record costs the window one line of text and no more: K002 is shown beneath it, and
  // the browse itself still returns 0.
  EXPECT_EQ(lines_[0], "LOCKED");
  EXPECT_EQ(lines_[1], "K002");
  locked_ref = 0;  // the other station lets go: the next window reads it
  Type("\r");
  EXPECT_EQ(Run("", "", ""), 0);
  EXPECT_EQ(lines_[0], "K001");
  EXPECT_EQ(key_, "K001");
  EXPECT_EQ(command_, kBrowseSelect);
}

TEST_F(IndexBrowserTest, ClassTwoMovesAreTriedFiftyTimesThenTheBrowseFails) {
  Fill(5);
  static int failures_left;
  setup_.moves.seek_key_and_ref = [](KeyedFile* f, int k, int32_t& ref, std::string& key,
                                     int16_t dir) {
    if (failures_left > 0) {
      --failures_left;
      return FailLocked();
    }
    SeekKeyAndRef(f, k, ref, key, dir);
  };
  // With one failure fewer than the number of attempts, the last attempt succeeds and the browse
  // goes on as if nothing had happened.
  failures_left = kBrowseMoveAttempts - 1;
  Type("\r");
  EXPECT_EQ(Run("", "", ""), 0);
  EXPECT_EQ(key_, "K001");
  failures_left = kBrowseMoveAttempts;
  // Now every attempt fails. The browse returns 2 without needing a keystroke, and the refused
  // lock stays readable as the engine's error.
  EXPECT_EQ(Run("", "", ""), 2);
  EXPECT_FALSE(EngineOk());
  EXPECT_EQ(EngineError(), kIsamLockRefused);
  setup_.ResetBrowseMoves();
  EXPECT_EQ(setup_.moves.seek_key_and_ref, &SeekKeyAndRef);
}

TEST(BrowseKeyTable, RegisteredKeysReplaceOrAppendWithinTwoHundredBytes) {
  HeadlessConsole h;
  BrowseKeyTable table;
  const int used = table.bytes_used();
  EXPECT_EQ(table.CommandFor(h.console(), ExtendedKey(kScanEnd)), kBrowseLastPage);
  // An extended key is registered with its scan code in the high byte, an ordinary key with its
  // character in the low byte.
  EXPECT_TRUE(table.SetKey(31, 1, uint16_t{kScanEnd} << 8));
  EXPECT_EQ(table.bytes_used(), used);  // replaced
  EXPECT_EQ(table.CommandFor(h.console(), ExtendedKey(kScanEnd)), 31);
  EXPECT_TRUE(table.SetKey(32, 1, 's'));
  EXPECT_EQ(table.CommandFor(h.console(), CharKey('s')), 32);
  // Characters are matched exactly, so registering the small letter does not cover the capital.
  EXPECT_EQ(table.CommandFor(h.console(), CharKey('S')), kBrowseNone);
  EXPECT_EQ(table.CommandFor(h.console(), CharKey('+')), kBrowseRebuild);
  // A pair: Ctrl+Q then Ctrl+C.
  h.Press(CharKey(CtrlKey('C')));
  // The second key of a pair is taken from the console, which is why Ctrl+C had to be queued
  // before this call.
  EXPECT_EQ(table.CommandFor(h.console(), CharKey(CtrlKey('Q'))), kBrowseLastPage);
  int added = 0;
  while (table.SetKey(20, 1, static_cast<uint16_t>('a' + added))) ++added;
  EXPECT_LE(table.bytes_used(), kBrowseKeyTableBytes);
  // The loop ended at the first refusal; the table must then be too full for another entry of four
  // bytes.
  EXPECT_GT(table.bytes_used() + 4, kBrowseKeyTableBytes);
}

}  // namespace
}  // namespace stockhand
