// Engine frame, data file records and the station lock protocol.
#include "isam/engine.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>

#include "base/bytes.h"
#include "isam/journal.h"
#include "isam/layout.h"
#include "isam/station_driver.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

class EngineFrameTest : public EngineTest {};

// The offsets of the records of a "SHJ3" log's live cycle, in order, followed by the end of the
// last; nothing when the log is empty.
std::vector<size_t> LiveRecords(const std::vector<uint8_t>& log) {
  if (log.size() < 64 || std::memcmp(log.data(), "SHJ3", 4) != 0) return {};
  uint64_t epoch = GetU32(log.data() + 8) | uint64_t{GetU32(log.data() + 12)} << 32;
  std::vector<size_t> records;
  size_t at = 64;
  for (uint32_t sequence = 1; at + 40 <= log.size(); ++sequence) {
    const uint8_t* r = log.data() + at;
    uint64_t r_epoch = GetU32(r + 16) | uint64_t{GetU32(r + 20)} << 32;
    if (std::memcmp(r, "SHC3", 4) != 0 || r_epoch != epoch || GetU32(r + 24) != sequence) break;
    records.push_back(at);
    at += 40 + GetU32(r + 8);
  }
  records.push_back(at);
  return records;
}

TEST_F(EngineFrameTest, StartNeedsEightBuffers) {
  ResetEngineForTest();
  EXPECT_EQ(EngineStartWithBudget(7 * kPageBufferBytes + 2450), 7);
  EXPECT_EQ(EngineError(), kIsamNoBuffers);
  EXPECT_EQ(PageBufferCount(), 0);
  EXPECT_EQ(EngineStartWithBudget(8 * kPageBufferBytes), 8);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(PageBufferCount(), 8);
}

TEST_F(EngineFrameTest, CacheBudgetComesFromTheSetting) {
  ResetEngineForTest();
  setenv("STOCKHAND_CACHE_MB", "1", 1);
  EXPECT_EQ(EngineStart(20000), 1048576 / kPageBufferBytes);
  setenv("STOCKHAND_CACHE_MB", "0.01", 1);
  EngineStart(20000);
  EXPECT_EQ(EngineError(), kIsamNoBuffers);
  unsetenv("STOCKHAND_CACHE_MB");
  EXPECT_EQ(EngineStart(20000), (32 << 20) / kPageBufferBytes);
  EXPECT_TRUE(EngineOk());
}

TEST_F(EngineFrameTest, CreateChecksItsArguments) {
  struct Case {
    int32_t record_length;
    int16_t key_count;
    KeyTable table;
    int16_t code;
  } cases[] = {
      {20, 1, MakeKeyTable({{20, false}}), kIsamRecordTooShort},
      {21, 1, MakeKeyTable({{20, false}}), 0},
      {60, 101, MakeKeyTable({}), kIsamBadKeyCount},
      {60, -1, MakeKeyTable({}), kIsamBadKeyCount},
      {60, 2, MakeKeyTable({{20, false}, {0, false}}), kIsamBadKeyLength},
      {60, 1, MakeKeyTable({{31, false}}), kIsamBadKeyLength},
      {60, 100,
       [] {
         KeyTable t{};
         for (int i = 0; i < 100; ++i) t[2 * i] = 30;
         return t;
       }(),
       0},
  };
  for (const Case& c : cases) {
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, "C", c.record_length, c.key_count, c.table);
    EXPECT_EQ(EngineError(), c.code) << c.record_length << " " << c.key_count;
    EXPECT_EQ(EngineOk(), c.code == 0);
    EXPECT_EQ(f != nullptr, c.code == 0);
    if (c.code == kIsamBadKeyLength) {
      EXPECT_FALSE(fs_.Exists("C.DAT"));
      EXPECT_FALSE(fs_.Exists("C.IX"));
    }
    if (f) CloseKeyedFile(f);
  }
}

TEST_F(EngineFrameTest, CreateWithoutIndexesDeletesAnOldIndexFile) {
  fs_.Bytes("NOIX.IX") = {1, 2, 3};
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, "NOIX", 30, 0, MakeKeyTable({}));
  ASSERT_TRUE(EngineOk());
  EXPECT_FALSE(fs_.Exists("NOIX.IX"));
  EXPECT_EQ(KeyCount(f), 0);
  CloseKeyedFile(f);
  OpenKeyedFile(f, "NOIX");
  EXPECT_TRUE(EngineOk());
  CloseKeyedFile(f);
}

TEST_F(EngineFrameTest, OpenAndCloseReportMisuse) {
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "MISSING");
  EXPECT_EQ(EngineError(), kIsamFileNotFound);
  EXPECT_FALSE(fs_.Exists("MISSING.DIA"));
  f = MakeParts();
  KeyedFile* same = f;
  OpenKeyedFile(same, "PARTS");
  EXPECT_EQ(EngineError(), kIsamAlreadyOpen);
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(f, nullptr);
  CloseKeyedFile(f);
  EXPECT_EQ(EngineError(), kIsamNotOpen);
  EXPECT_FALSE(EngineOk());
}

// Without a journal the byte means what it always did. With one, a set byte and no whole journal
// is a stretch stopped before its commit: the files are the last commit, which the checker
// confirms before the byte is cleared; if it finds damage, the file is refused all the same.
TEST_F(EngineFrameTest, UpdateInProgressRefusesTheOpenUnlessTheJournalAccountsForIt) {
  struct Case {
    const char* what;
    bool journal;
    bool damaged;
    int16_t code;
  } cases[] = {
      {"a store without a journal", false, false, kIsamDefective},
      {"a stretch stopped before its commit", true, false, 0},
      {"damage under the byte", true, true, kIsamDefective},
  };
  for (const Case& c : cases) {
    KeyedFile* f = MakeParts();
    LockFile(f);
    std::vector<uint8_t> record(236, 0);
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, "1-A");
    UnlockFile(f);
    CloseKeyedFile(f);
    Bytes("PARTS.DAT")[20] = 1;
    if (!c.journal) fs_.Delete("PARTS.JNL");
    if (c.damaged) PutI32(Bytes("PARTS.DAT").data() + 4, 1);  // a free count without its chain
    OpenKeyedFile(f, "PARTS");
    EXPECT_EQ(EngineError(), c.code) << c.what;
    EXPECT_EQ(f != nullptr, c.code == 0) << c.what;
    EXPECT_EQ(Bytes("PARTS.DAT")[20], c.code == 0 ? 0 : 1) << c.what;
    if (f) CloseKeyedFile(f);
  }
  Bytes("PARTS.DAT")[20] = 0;
  PutI32(Bytes("PARTS.DAT").data() + 4, 0);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "PARTS");
  EXPECT_TRUE(EngineOk());
  CloseKeyedFile(f);
}

// A journal of the first layout ("SHJ1", FNV-1a 64 over single bytes), as a build before the
// present checksum left it beside files stopped half-way through a commit: the open finishes it
// when it is whole and leaves the files alone when a byte of it is wrong.
TEST_F(EngineFrameTest, OpenFinishesAWholeJournalOfTheFirstLayout) {
  KeyedFile* f = MakeParts();
  std::vector<uint8_t> record(236, 'a');
  int32_t ref = 0;
  LockFile(f);
  InsertRecord(f, ref, record.data());
  InsertKey(f, 1, ref, "1-A");
  UnlockFile(f);
  CloseKeyedFile(f);
  const std::vector<uint8_t> old_dat = Bytes("PARTS.DAT"), old_ix = Bytes("PARTS.IX");
  OpenKeyedFile(f, "PARTS");
  LockFile(f);
  record.assign(236, 'b');
  InsertRecord(f, ref, record.data());
  InsertKey(f, 1, ref, "2-B");
  UnlockFile(f);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  const std::vector<uint8_t> new_dat = Bytes("PARTS.DAT"), new_ix = Bytes("PARTS.IX");

  // Every block of the new files that differs from the old, as the commit would journal it.
  std::vector<uint8_t> body;
  uint32_t count = 0;
  auto add_blocks = [&](uint8_t file, const std::vector<uint8_t>& was,
                        const std::vector<uint8_t>& now) {
    for (size_t at = 0; at < now.size(); at += 4096) {
      size_t n = std::min<size_t>(4096, now.size() - at);
      if (at + n <= was.size() && std::equal(now.begin() + long(at), now.begin() + long(at + n),
                                              was.begin() + long(at)))
        continue;
      uint8_t head[16] = {file};
      PutU32(head + 4, uint32_t(n));
      PutU32(head + 8, uint32_t(at));
      body.insert(body.end(), head, head + 16);
      body.insert(body.end(), now.begin() + long(at), now.begin() + long(at + n));
      ++count;
    }
  };
  add_blocks(0, old_dat, new_dat);
  add_blocks(1, old_ix, new_ix);
  std::vector<uint8_t> journal(32, 0);
  std::memcpy(journal.data(), "SHJ1", 4);
  PutU32(journal.data() + 4, count);
  PutU32(journal.data() + 8, uint32_t(body.size()));
  PutU32(journal.data() + 16, 236);
  PutU32(journal.data() + 20, 2);
  uint64_t h = 0xcbf29ce484222325ull;
  for (size_t i = 0; i < 24; ++i) h = (h ^ journal[i]) * 0x100000001b3ull;
  for (uint8_t b : body) h = (h ^ b) * 0x100000001b3ull;
  PutU32(journal.data() + 24, uint32_t(h));
  PutU32(journal.data() + 28, uint32_t(h >> 32));
  journal.insert(journal.end(), body.begin(), body.end());

  for (bool whole : {true, false}) {
    Bytes("PARTS.DAT") = old_dat;
    Bytes("PARTS.DAT")[20] = 1;  // stopped after the journal, before or while writing in place
    Bytes("PARTS.IX") = old_ix;
    Bytes("PARTS.JNL") = journal;
    if (!whole) Bytes("PARTS.JNL")[40] ^= 0x10;
    OpenKeyedFile(f, "PARTS");
    EXPECT_EQ(EngineError(), 0) << whole;
    if (whole) {
      EXPECT_EQ(Bytes("PARTS.DAT"), new_dat);
      EXPECT_EQ(Bytes("PARTS.IX"), new_ix);
      EXPECT_EQ(Bytes("PARTS.JNL")[0], 0) << "a finished journal is forgotten";
    } else {
      // Not replayed: the files are the last commit, the byte cleared once they check sound.
      EXPECT_EQ(Bytes("PARTS.DAT"), old_dat);
      EXPECT_EQ(Bytes("PARTS.IX"), old_ix);
    }
    if (f) CloseKeyedFile(f);
  }
}

// The log of changes in N.JNL, as a program stopped after its commits left it (every record on
// the disk, none, some or all of its blocks in place): the open applies every whole record in
// order and stops at the first torn one, and at a record of an earlier cycle lying just where
// the next would be. Slots 40 and 60 lie in blocks 2 and 3 of PARTS.DAT, so that rewriting
// either makes a record of the same length: the second record of the first cycle is left
// exactly after the first record of the second.
TEST_F(EngineFrameTest, OpenAppliesTheLogsWholeRecordsOfItsOwnCycleInOrder) {
  KeyedFile* f = MakeParts();
  std::vector<uint8_t> record(236, '.');
  LockFile(f);
  for (int i = 0; i < 80; ++i) {
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    ASSERT_EQ(ref, i + 1);
  }
  UnlockFile(f);
  CloseKeyedFile(f);
  auto rewrite = [&](int32_t ref, char fill) {
    LockFile(f);
    std::vector<uint8_t> r(236, uint8_t(fill));
    RewriteRecord(f, ref, r.data());
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << EngineError();
  };
  struct Files {
    std::vector<uint8_t> dat, ix;
  };
  auto files = [&] { return Files{Bytes("PARTS.DAT"), Bytes("PARTS.IX")}; };
  const Files created = files();
  OpenKeyedFile(f, "PARTS");
  rewrite(40, 'x');
  const Files after_x = files();
  rewrite(60, 'y');
  const Files after_y = files();
  const std::vector<uint8_t> first_log = Bytes("PARTS.JNL");
  CloseKeyedFile(f);  // the checkpoint: the log is emptied
  ASSERT_TRUE(EngineOk());
  ASSERT_EQ(files().dat, after_y.dat);
  OpenKeyedFile(f, "PARTS");
  rewrite(60, 'z');
  const Files after_z = files();
  const std::vector<uint8_t> second_log = Bytes("PARTS.JNL");
  // The program stops here, its files left as they are.
  ResetEngineForTest();
  SetEngineFileSystem(&fs_);
  EngineStartWithBudget(64 * kPageBufferBytes);

  auto record_end = [](const std::vector<uint8_t>& log, size_t at) {
    return at + 40 + GetU32(log.data() + at + 8);
  };
  size_t stale = record_end(second_log, 64);
  ASSERT_EQ(stale, record_end(first_log, 64)) << "the two first records are as long";
  ASSERT_EQ(std::memcmp(second_log.data() + stale, "SHC3", 4), 0);
  ASSERT_EQ(GetU32(second_log.data() + stale + 24), 2u) << "the stale record is a second one";

  auto torn = [](std::vector<uint8_t> log, size_t at) {
    log[at + 100] ^= 0x40;
    return log;
  };
  struct Case {
    const char* what;
    Files before;
    std::vector<uint8_t> log;
    Files want;
  } cases[] = {
      {"the second cycle, nothing in place", after_y, second_log, after_z},
      {"the second cycle, in place", after_z, second_log, after_z},
      {"the second cycle's record torn", after_y, torn(second_log, 64), after_y},
      {"the first cycle, nothing in place", created, first_log, after_y},
      {"the first cycle, its first record in place", after_x, first_log, after_y},
      {"the first cycle's second record torn", created,
       torn(first_log, record_end(first_log, 64)), after_x},
  };
  for (const Case& c : cases) {
    Bytes("PARTS.DAT") = c.before.dat;
    Bytes("PARTS.DAT")[20] = 1;  // stopped in the middle of a stretch
    Bytes("PARTS.IX") = c.before.ix;
    Bytes("PARTS.JNL") = c.log;
    OpenKeyedFile(f, "PARTS");
    ASSERT_TRUE(EngineOk()) << c.what << ": " << EngineError();
    CloseKeyedFile(f);
    EXPECT_EQ(Bytes("PARTS.DAT"), c.want.dat) << c.what;
    EXPECT_EQ(Bytes("PARTS.IX"), c.want.ix) << c.what;
    const std::vector<uint8_t>& log = Bytes("PARTS.JNL");
    EXPECT_TRUE(std::all_of(log.begin(), log.begin() + 64, [](uint8_t b) { return b == 0; }))
        << c.what << ": a closed file set's log is empty";
    EXPECT_TRUE(Sound("PARTS")) << c.what;
  }
}

// The log is checkpointed at the unlock that takes it past its bound and only there: after each
// unlock the log is either empty (its header zero, the files holding every change) or holds the
// changes since the last checkpoint, within the bound.
TEST_F(EngineFrameTest, TheLogIsEmptiedAtTheUnlockThatTakesItPastItsBound) {
  // The end of the log's last record of the header's cycle; 0 when the log is empty.
  auto live_end = [&]() -> size_t {
    std::vector<size_t> records = LiveRecords(Bytes("PARTS.JNL"));
    return records.empty() ? 0 : records.back();
  };
  struct Case {
    const char* what;
    uint64_t bound;  // 0: the engine's own
    bool checkpoints, keeps_a_log;
  } cases[] = {
      {"a bound below any record", 1, true, false},
      {"a bound of a few records", 20000, true, true},
      {"the engine's own bound", 0, false, true},
  };
  for (const Case& c : cases) {
    SetJournalBoundForTest(c.bound);
    KeyedFile* f = MakeParts();
    std::vector<uint8_t> record(236, '.');
    bool checkpointed = false, kept = false;
    for (int i = 0; i < 40; ++i) {
      LockFile(f);
      int32_t ref = 0;
      record[0] = uint8_t(i);
      InsertRecord(f, ref, record.data());
      InsertKey(f, 1, ref, "PART " + std::to_string(i));
      InsertKey(f, 2, ref, "DESCRIPTION " + std::to_string(i % 3));
      UnlockFile(f);
      ASSERT_TRUE(EngineOk()) << c.what << ": " << EngineError();
      size_t end = live_end();
      if (end == 0) {
        checkpointed = true;
        EXPECT_TRUE(Sound("PARTS")) << c.what << ": the files alone hold every change";
      } else {
        kept = true;
        if (c.bound != 0) {
          EXPECT_LE(end, c.bound) << c.what << ", change " << i;
        }
      }
    }
    EXPECT_EQ(checkpointed, c.checkpoints) << c.what;
    EXPECT_EQ(kept, c.keeps_a_log) << c.what;
    CloseKeyedFile(f);
    EXPECT_EQ(live_end(), 0u) << c.what << ": the close empties the log";
  }
  SetJournalBoundForTest(0);
}

// The record of the last change in `log` carries every byte the change made in N.IX (from
// `before` to `after`) and, of the bytes it left as they were, no stretch long enough to be cut
// out (128 bytes on the grid of 8, so any 142 in a row); with `block_joins`, but for the bytes
// between the changes at the end of one block and the start of the next, which are taken along
// up to 2 KiB.
void ExpectTheRecordCarriesTheIndexChange(const std::vector<uint8_t>& before,
                                          const std::vector<uint8_t>& after,
                                          const std::vector<uint8_t>& log, const std::string& what,
                                          bool block_joins = false) {
  std::vector<size_t> records = LiveRecords(log);
  ASSERT_GE(records.size(), 2u) << what;
  size_t at = records[records.size() - 2] + 40, end = records.back();
  std::vector<uint8_t> applied = before;
  applied.resize(after.size());
  size_t index_entries = 0;
  while (at < end) {
    ASSERT_LE(at + 16, end) << what;
    uint32_t length = GetU32(log.data() + at + 4);
    uint64_t offset = GetU32(log.data() + at + 8) | uint64_t{GetU32(log.data() + at + 12)} << 32;
    const uint8_t* bytes = log.data() + at + 16;
    ASSERT_LE(at + 16 + length, end) << what;
    if (log[at] == 1) {
      ++index_entries;
      ASSERT_LE(offset + length, applied.size()) << what;
      std::memcpy(applied.data() + offset, bytes, length);
      size_t unchanged = 0, longest = 0;
      for (size_t i = 0; i <= length; ++i) {
        bool same = i < length && offset + i < before.size() && before[offset + i] == bytes[i];
        uint64_t from = offset + i - unchanged;  // of the stretch that ends at i
        bool joins_blocks = from / 4096 != (offset + i - 1) / 4096 && unchanged <= 2048;
        if (!same && !(block_joins && joins_blocks)) longest = std::max(longest, unchanged);
        unchanged = same ? unchanged + 1 : 0;
      }
      EXPECT_LT(longest, 142u) << what << ": the entry at " << offset << " of " << length
                               << " bytes keeps an unchanged stretch";
    }
    at += 16 + length;
  }
  EXPECT_GE(index_entries, 2u) << what << ": the header and the page";
  EXPECT_TRUE(applied == after) << what << ": the record misses a changed byte of N.IX";
}

// A key taken from or put into a page moves the entries after it, and changes the page's count
// far before them and the index header before that.
TEST_F(EngineFrameTest, TheRecordCarriesTheChangedIndexBytesAndCutsOutLongUnchangedStretches) {
  KeyedFile* f = MakeOneIndex(false);
  auto key = [](int i) { return "K" + std::to_string(1000 + i); };
  LockFile(f);
  for (int i = 0; i < 60; i += 2) InsertKey(f, 1, i + 1, key(i));  // one page of 30 entries
  UnlockFile(f);
  ASSERT_TRUE(EngineOk()) << EngineError();
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"the last key but one removed", [&] { RemoveKey(f, 1, 57, key(56)); }},
      {"a key put back near the end", [&] { InsertKey(f, 1, 57, key(56)); }},
      {"a key put in the middle", [&] { InsertKey(f, 1, 32, key(31)); }},
      {"the first key removed", [&] { RemoveKey(f, 1, 1, key(0)); }},
      {"a key put after the last", [&] { InsertKey(f, 1, 99, key(99)); }},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> before = Bytes("T.IX");
    LockFile(f);
    c.change();
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << c.what << ": " << EngineError();
    ExpectTheRecordCarriesTheIndexChange(before, Bytes("T.IX"), Bytes("T.JNL"), c.what);
  }
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
}

// The same for every removal from an index of two levels, in an order that reaches each page:
// a key in the root is replaced there by the last key of a leaf, the entries after it staying
// where they were, and leaves that run short borrow from a neighbour or merge with it.
TEST_F(EngineFrameTest, TheRecordOfEveryRemovalFromATreeCarriesItsBytesAndNoLongUnchangedStretch) {
  KeyedFile* f = MakeOneIndex(false);
  const int kKeys = 1200;
  auto key = [](int i) { return "K" + std::to_string(10000 + i); };
  LockFile(f);
  for (int i = 0; i < kKeys; ++i) InsertKey(f, 1, i + 1, key(i));
  UnlockFile(f);
  ASSERT_TRUE(EngineOk()) << EngineError();
  for (int n = 0; n < kKeys; ++n) {
    int i = int((uint32_t(n) * 7919u) % uint32_t(kKeys));  // 7919 is prime: each key once
    const std::vector<uint8_t> before = Bytes("T.IX");
    LockFile(f);
    RemoveKey(f, 1, i + 1, key(i));
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << key(i) << ": " << EngineError();
    ExpectTheRecordCarriesTheIndexChange(before, Bytes("T.IX"), Bytes("T.JNL"), key(i), true);
    if (HasFatalFailure() || HasNonfatalFailure()) break;
  }
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
}

TEST_F(EngineFrameTest, OpenRefusesDamagedHeaders) {
  struct Case {
    const char* what;
    std::string file;
    size_t offset;
    int32_t value;
    int16_t code;
  } cases[] = {
      {"key count 101", "PARTS.DAT", 16, 101, kIsamTooManyKeys},
      {"page size 1805", "PARTS.IX", 12, 1805, kIsamBadPageSize},
      {"record length 20", "PARTS.DAT", 12, 20, kIsamDamaged},
      {"first free past slots used", "PARTS.DAT", 0, 5, kIsamDamaged},
      {"root past pages used", "PARTS.IX", 16, 3, kIsamDamaged},
      {"free page link outside", "PARTS.IX", 1804, 9, kIsamDamaged},
  };
  for (const Case& c : cases) {
    KeyedFile* f = MakeParts();
    CloseKeyedFile(f);
    PutI32(Bytes(c.file).data() + c.offset, c.value);
    OpenKeyedFile(f, "PARTS");
    EXPECT_EQ(EngineError(), c.code) << c.what;
    EXPECT_EQ(f, nullptr);
  }
  KeyedFile* f = MakeParts();
  CloseKeyedFile(f);
  Bytes("PARTS.DAT").resize(10);
  OpenKeyedFile(f, "PARTS");
  EXPECT_EQ(EngineError(), kIsamShortRead);
}

class RecordTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    f_ = MakeParts();
  }
  std::vector<uint8_t> Record(uint8_t fill) {
    std::vector<uint8_t> r(236, fill);
    PutI32(r.data(), 0);
    return r;
  }
  int32_t Insert(uint8_t fill) {
    int32_t ref = -99;
    InsertRecord(f_, ref, Record(fill).data());
    EXPECT_TRUE(EngineOk()) << EngineError();
    return ref;
  }
  KeyedFile* f_ = nullptr;
};

TEST_F(RecordTest, SlotsAreReusedLastFreedFirst) {
  EXPECT_EQ(RecordSlotCount(f_), 1);
  LockFile(f_);
  for (int i = 1; i <= 6; ++i) EXPECT_EQ(Insert(uint8_t(i)), i);
  RemoveRecord(f_, 3);
  RemoveRecord(f_, 5);
  UnlockFile(f_);
  EXPECT_EQ(GetI32(Bytes("PARTS.DAT").data() + 5 * 236), 3);  // 5 links to 3
  EXPECT_EQ(GetI32(Bytes("PARTS.DAT").data() + 3 * 236), -1);
  EXPECT_EQ(GetI32(Bytes("PARTS.DAT").data() + 4), 2);  // free count on disk
  LockFile(f_);
  EXPECT_EQ(Insert(50), 5);
  EXPECT_EQ(Insert(30), 3);
  EXPECT_EQ(Insert(70), 7);
  UnlockFile(f_);
  EXPECT_EQ(RecordSlotCount(f_), 8);
  EXPECT_EQ(GetI32(Bytes("PARTS.DAT").data() + 4), 0);
  EXPECT_EQ(GetI32(Bytes("PARTS.DAT").data() + 0), -1);
  EXPECT_TRUE(Sound("PARTS"));
}

TEST_F(RecordTest, FailedInsertLeavesItsSlotOnTheFreeChain) {
  LockFile(f_);
  for (int i = 1; i <= 5; ++i) Insert(uint8_t(i));
  RemoveRecord(f_, 3);
  UnlockFile(f_);
  CloseKeyedFile(f_);
  FaultFileSystem faulty(fs_);
  SetEngineFileSystem(&faulty);
  OpenKeyedFile(f_, "PARTS");
  LockFile(f_);
  faulty.Arm(1, false);  // the update-in-progress byte, the insert's first transfer
  int32_t ref = -99;
  InsertRecord(f_, ref, Record(7).data());
  EXPECT_EQ(EngineError(), kIsamInsertRecordFailed);
  faulty.Disarm();
  EXPECT_EQ(Insert(8), 3);  // slot 3 again, and its link still leads on
  EXPECT_EQ(Insert(9), 6);
  UnlockFile(f_);
  CloseKeyedFile(f_);
  EXPECT_TRUE(EngineOk());
  EXPECT_TRUE(Sound("PARTS"));
}

TEST_F(RecordTest, RemovedSlotKeepsItsBytesBehindTheLink) {
  LockFile(f_);
  for (int i = 1; i <= 4; ++i) Insert(uint8_t(i));
  RemoveRecord(f_, 2);
  RemoveRecord(f_, 4);
  UnlockFile(f_);
  std::vector<uint8_t> got(236);
  ReadRecord(f_, 4, got.data());
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(GetI32(got.data()), 2);
  EXPECT_EQ(got[4], 4);
  EXPECT_EQ(got[235], 4);
}

TEST_F(RecordTest, ReadCoversTheHeaderSlotAndStopsAtTheEnd) {
  LockFile(f_);
  Insert(9);
  UnlockFile(f_);
  std::vector<uint8_t> got(236);
  ReadRecord(f_, 0, got.data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(GetI32(got.data() + 12), 236);
  ReadRecord(f_, RecordSlotCount(f_), got.data());
  EXPECT_EQ(EngineError(), kIsamShortRead);
  ReadRecord(f_, 1, got.data());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(got, Record(9));
}

// While a change is open its writes are held in front of N.DAT: reads under the lock see them
// (through the held blocks, over the file's map elsewhere) while the file still has the old bytes.
TEST_F(RecordTest, ReadsInsideAChangeSeeItsOwnBytesBeforeTheFileHoldsThem) {
  LockFile(f_);
  for (int i = 1; i <= 3; ++i) Insert(uint8_t(i));
  UnlockFile(f_);
  LockFile(f_);
  RewriteRecord(f_, 2, Record(20).data());
  EXPECT_EQ(Insert(30), 4);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("PARTS.DAT")[2 * 236 + 4], 2);
  EXPECT_EQ(Bytes("PARTS.DAT").size(), 4u * 236);
  struct Case {
    int32_t ref;
    uint8_t fill;
  } cases[] = {{1, 1}, {2, 20}, {3, 3}, {4, 30}};
  std::vector<uint8_t> got(236);
  for (const Case& c : cases) {
    ReadRecord(f_, c.ref, got.data());
    EXPECT_TRUE(EngineOk()) << c.ref << ": " << EngineError();
    EXPECT_EQ(got, Record(c.fill)) << c.ref;
  }
  ReadRecord(f_, 5, got.data());
  EXPECT_EQ(EngineError(), kIsamShortRead);
  UnlockFile(f_);
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("PARTS.DAT")[2 * 236 + 4], 20);
  EXPECT_EQ(Bytes("PARTS.DAT")[4 * 236 + 4], 30);
}

TEST_F(RecordTest, BufferOfAnotherSizeIsRefused) {
  LockFile(f_);
  Insert(9);
  std::vector<uint8_t> got(236, 0xEE), other = Record(4);
  for (size_t wrong : {size_t{60}, size_t{235}, size_t{237}}) {
    ReadRecord(f_, 1, got.data(), wrong);
    EXPECT_EQ(EngineError(), kIsamDamaged) << wrong;
    EXPECT_EQ(got, std::vector<uint8_t>(236, 0xEE)) << wrong;
    int32_t ref = -99;
    InsertRecord(f_, ref, other.data(), wrong);
    EXPECT_EQ(EngineError(), kIsamDamaged) << wrong;
    EXPECT_EQ(ref, -99);
    RewriteRecord(f_, 1, other.data(), wrong);
    EXPECT_EQ(EngineError(), kIsamDamaged) << wrong;
  }
  EXPECT_EQ(RecordSlotCount(f_), 2);
  ReadRecord(f_, 1, got.data(), got.size());
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(got, Record(9));
  int32_t ref = -99;
  InsertRecord(f_, ref, other.data(), other.size());
  EXPECT_EQ(ref, 2);
  RewriteRecord(f_, 1, other.data(), other.size());
  EXPECT_TRUE(EngineOk());
  ReadRecord(f_, 1, got.data(), got.size());
  EXPECT_EQ(got, other);
  UnlockFile(f_);
}

TEST_F(RecordTest, HeaderReadAgainMustKeepTheRecordLength) {
  LockFile(f_);
  Insert(9);
  UnlockFile(f_);
  // Marker gone and another record length in the data header: the next call repairs the file
  // set and rereads every header while the caller's buffers are still 236 bytes long.
  Bytes("PARTS.DIA").resize(1);
  PutI32(Bytes("PARTS.DAT").data() + 12, 300);
  std::vector<uint8_t> got(236);
  ReadRecord(f_, 1, got.data());
  EXPECT_EQ(EngineError(), kIsamDamaged);
  EXPECT_EQ(RecordLength(f_), 236);
  PutI32(Bytes("PARTS.DAT").data() + 12, 236);
  PutI32(Bytes("PARTS.IX").data() + 1804 + 12, PageSizeFor(29));  // index 2 rows would shift
  ReadRecord(f_, 1, got.data());
  EXPECT_EQ(EngineError(), kIsamDamaged);
  EXPECT_EQ(KeyLength(f_, 2), 30);
  PutI32(Bytes("PARTS.IX").data() + 1804 + 12, PageSizeFor(30));
  ReadRecord(f_, 1, got.data());
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(got, Record(9));
}

TEST_F(RecordTest, ChangesNeedTheWriteLockAndAValidNumber) {
  int32_t ref = 0;
  InsertRecord(f_, ref, Record(1).data());
  EXPECT_EQ(EngineError(), kIsamInsertRecordUnlocked);
  EXPECT_EQ(RecordSlotCount(f_), 1);
  RewriteRecord(f_, 1, Record(1).data());
  EXPECT_EQ(EngineError(), kIsamRewriteUnlocked);
  RemoveRecord(f_, 1);
  EXPECT_EQ(EngineError(), kIsamRemoveRecordUnlocked);
  LockFile(f_);
  Insert(1);
  RewriteRecord(f_, 0, Record(2).data());
  EXPECT_EQ(EngineError(), kIsamRewriteZero);
  RemoveRecord(f_, 0);
  EXPECT_EQ(EngineError(), kIsamRemoveZero);
  RemoveRecord(f_, 2);  // past slots used: would corrupt the free chain
  EXPECT_EQ(EngineError(), kIsamRemoveZero);
  UnlockFile(f_);
  EXPECT_TRUE(EngineOk());
}

TEST_F(RecordTest, UpdateByteIsSetFromTheFirstChangeUntilUnlock) {
  LockFile(f_);
  EXPECT_EQ(Bytes("PARTS.DAT")[20], 0);
  Insert(1);
  UnlockFile(f_);
  EXPECT_EQ(Bytes("PARTS.DAT")[20], 0);
  LockFile(f_);
  RewriteRecord(f_, 1, Record(5).data());
  EXPECT_EQ(Bytes("PARTS.DAT")[20], 1);
  UnlockFile(f_);
  EXPECT_EQ(Bytes("PARTS.DAT")[20], 0);
}

class LockTest : public EngineTest {};

TEST_F(LockTest, LockTwiceNeedsOneUnlockAndUnlockedFileRefusesKeyChanges) {
  KeyedFile* f = MakeParts();
  LockFile(f);
  LockFile(f);
  EXPECT_TRUE(EngineOk());
  EXPECT_TRUE(IsWriteLocked(f));
  UnlockFile(f);
  EXPECT_FALSE(IsWriteLocked(f));
  UnlockFile(f);
  EXPECT_TRUE(EngineOk());
  InsertKey(f, 1, 1, "A");
  EXPECT_EQ(EngineError(), kIsamInsertKeyUnlocked);
  RemoveKey(f, 1, 1, "A");
  EXPECT_EQ(EngineError(), kIsamRemoveKeyUnlocked);
  std::vector<uint8_t> r(236);
  ReadRecord(f, 0, r.data());
  EXPECT_TRUE(EngineOk());
  EXPECT_TRUE(IsShared(f));
  CloseKeyedFile(f);
}

TEST_F(LockTest, CompanionFileIsRebuiltWhenDeletedOrCut) {
  KeyedFile* f = MakeParts();
  LockFile(f);
  InsertKey(f, 1, 1, "1-A");
  UnlockFile(f);
  CloseKeyedFile(f);
  ASSERT_TRUE(fs_.Delete("PARTS.DIA") == 0);
  OpenKeyedFile(f, "PARTS");
  ASSERT_TRUE(EngineOk());
  CloseKeyedFile(f);
  EXPECT_EQ(Bytes("PARTS.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
  Bytes("PARTS.DIA").resize(1);
  OpenKeyedFile(f, "PARTS");
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Bytes("PARTS.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
  int32_t ref = 0;
  LookupKey(f, 1, ref, "1-A");
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(ref, 1);
  // Marker lost while open: the next read repairs and still answers.
  Bytes("PARTS.DIA").resize(1);
  LookupKey(f, 1, ref, "1-A");
  EXPECT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Bytes("PARTS.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
  CloseKeyedFile(f);
}

TEST_F(LockTest, UnknownCompanionEntryRefusesTheOpen) {
  KeyedFile* f = MakeParts();
  CloseKeyedFile(f);
  Bytes("PARTS.DIA") = {0, 0x07, 0x00};  // word 7 at offset 1: a page image, but cut short
  OpenKeyedFile(f, "PARTS");
  EXPECT_EQ(EngineError(), kIsamBadReplay);
  Bytes("PARTS.DIA") = {0, 0x39, 0x05, 0, 0};  // word 1337
  OpenKeyedFile(f, "PARTS");
  EXPECT_EQ(EngineError(), kIsamBadReplay);
}

// A clean engine over the real files, and PARTS created as `name`.
KeyedFile* PartsOnDisk(const std::string& name) {
  ResetEngineForTest();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
  return f;
}

// PARTS created as `name`, closed, and opened again through `fs`.
KeyedFile* PartsOnDiskThrough(const std::string& name, FileSystem& fs) {
  KeyedFile* f = PartsOnDisk(name);
  CloseKeyedFile(f);
  SetEngineFileSystem(&fs);
  OpenKeyedFile(f, name);
  return f;
}

// An unlock writes what its stretch changed and nothing more: a stretch that changed nothing
// writes no byte to any of the four files (the companion's marker and areas are already what
// the unlock would write); a stretch that changed a record writes.
TEST(CompanionFileTest, AnUnlockWritesNothingWhenNothingChanged) {
  TempDir dir;
  std::string name = dir.File("PARTS");
  SignalInWriteFs counted(0, 0);
  KeyedFile* f = PartsOnDiskThrough(name, counted);
  ASSERT_TRUE(EngineOk());
  std::vector<uint8_t> record(236, 'r');
  int32_t ref = 0;
  LockFile(f);
  InsertRecord(f, ref, record.data());
  UnlockFile(f);
  ASSERT_TRUE(EngineOk());
  struct Case {
    const char* what;
    bool change;
  } cases[] = {{"nothing changed", false}, {"nothing changed, again", false},
               {"a record rewritten", true}};
  for (const Case& c : cases) {
    counted.writes = 0;
    LockFile(f);
    record.assign(236, c.change ? 'x' : 'r');
    if (c.change) RewriteRecord(f, ref, record.data());
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << c.what;
    EXPECT_EQ(counted.writes > 0, c.change) << c.what << ": " << counted.writes << " writes";
  }
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
  ResetEngineForTest();
}

off_t FileSize(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// The real files, every read and write call (to the journal apart), every write through a map
// and every sync (of a file or a directory) counted.
class CallCountingFs : public PassThroughFileSystem {
 public:
  long calls = 0, journal_calls = 0, map_writes = 0, syncs = 0;

  int SyncDirectory(const std::string& path) override {
    ++syncs;
    return PassThroughFileSystem::SyncDirectory(path);
  }

 protected:
  std::unique_ptr<FileIo> Wrap(const std::string& path, std::unique_ptr<FileIo> file) override {
    return std::make_unique<File>(std::move(file), *this, path.ends_with(".JNL"));
  }

 private:
  class File : public ForwardingFile {
   public:
    File(std::unique_ptr<FileIo> inner, CallCountingFs& fs, bool journal)
        : ForwardingFile(std::move(inner)), fs_(fs), journal_(journal) {}
    int ReadAt(uint64_t o, void* b, size_t n, size_t* got) override {
      ++(journal_ ? fs_.journal_calls : fs_.calls);
      return ForwardingFile::ReadAt(o, b, n, got);
    }
    int WriteAt(uint64_t o, const void* b, size_t n, size_t* put) override {
      ++(journal_ ? fs_.journal_calls : fs_.calls);
      return ForwardingFile::WriteAt(o, b, n, put);
    }
    bool WriteToMap(uint64_t o, const void* b, size_t n) override {
      bool written = ForwardingFile::WriteToMap(o, b, n);
      fs_.map_writes += written;
      return written;
    }
    int Sync() override {
      ++fs_.syncs;
      return ForwardingFile::Sync();
    }

   private:
    CallCountingFs& fs_;
    bool journal_;
  };
};

// A change that neither appends a record nor a page reads and writes N.DAT and N.IX through
// their maps, without a file call: the links of the free chain, its bytes in place, the
// headers. The journal takes one write call, its record (it is grown ahead of its records, also
// when a record reached the journal's end exactly, so that only a commit that grows it makes
// more).
TEST(CompanionFileTest, ChangesInsideTheFilesWriteThemWithoutFileCalls) {
  TempDir dir;
  std::string name = dir.File("PARTS");
  CallCountingFs counted;
  KeyedFile* f = PartsOnDiskThrough(name, counted);
  ASSERT_TRUE(EngineOk());
  std::vector<uint8_t> record(236, 'r');
  LockFile(f);
  for (int i = 1; i <= 40; ++i) {
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, "1-" + std::to_string(1000 + i));
  }
  UnlockFile(f);
  ASSERT_TRUE(EngineOk());
  struct Case {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"a record rewritten", [&] { RewriteRecord(f, 7, record.data()); }},
      {"a key removed", [&] { RemoveKey(f, 1, 9, "1-1009"); }},
      {"the key added again", [&] { InsertKey(f, 1, 9, "1-1009"); }},
      {"a record removed", [&] { RemoveRecord(f, 12); }},
      {"a record inserted in its slot", [&] {
         int32_t ref = 0;
         InsertRecord(f, ref, record.data());
         EXPECT_EQ(ref, 12);
       }},
  };
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      counted.calls = counted.journal_calls = counted.map_writes = 0;
      record.assign(236, uint8_t('a' + round % 26));
      const off_t journal_size = FileSize(name + ".JNL");
      LockFile(f);
      c.change();
      UnlockFile(f);
      ASSERT_TRUE(EngineOk()) << c.what;
      EXPECT_EQ(counted.calls, 0) << c.what << ", round " << round;
      if (FileSize(name + ".JNL") == journal_size) {
        EXPECT_EQ(counted.journal_calls, 1) << c.what << ", round " << round;
      }
      EXPECT_GT(counted.map_writes, 0) << c.what;
    }
  }
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
  ResetEngineForTest();
}

std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// With the engine's syncs off nothing is synced, from the create to the close, and a change
// makes no file call at all, its journal record included (written through the map), and its
// appends to N.DAT and N.IX too (held until the checkpoint's or the close's sync); the files are
// byte for byte those the same changes leave with the syncs on, the log's checkpoints among
// them.
TEST(CompanionFileTest, WithoutSyncsNothingIsSyncedAndTheFilesAreTheSame) {
  TempDir dir;
  struct Run {
    bool syncs;
    std::string name;
    long syncs_made = 0;
  } runs[] = {{true, dir.File("SYNCED")}, {false, dir.File("UNSYNCED")}};
  SetJournalBoundForTest(30000);  // a checkpoint every ten changes or so
  for (Run& run : runs) {
    ResetEngineForTest();
    SetEngineSyncs(run.syncs);
    CallCountingFs counted;
    SetEngineFileSystem(&counted);
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, run.name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    ASSERT_TRUE(EngineOk()) << run.name;
    std::vector<uint8_t> record(236, 'r');
    std::deque<std::pair<int, int32_t>> live;  // part number and record, oldest first
    auto key = [](int part) { return "1-" + std::to_string(1000 + part); };
    for (int i = 1; i <= 60; ++i) {
      const bool removal = i > 20 && i % 3 == 0;
      const off_t journal_size = FileSize(run.name + ".JNL");
      counted.calls = counted.journal_calls = 0;
      LockFile(f);
      if (removal) {
        auto [part, ref] = live.front();
        live.pop_front();
        RemoveKey(f, 1, ref, key(part));
        RemoveKey(f, 2, ref, "PART " + std::to_string(part % 7));
        RemoveRecord(f, ref);
      } else {
        record[5] = uint8_t(i);
        int32_t ref = 0;
        InsertRecord(f, ref, record.data());
        InsertKey(f, 1, ref, key(i));
        InsertKey(f, 2, ref, "PART " + std::to_string(i % 7));
        live.emplace_back(i, ref);
      }
      UnlockFile(f);
      ASSERT_TRUE(EngineOk()) << run.name << ", change " << i << ": " << EngineError();
      // The journal grows, and is emptied by a checkpoint that reads it back and puts the held
      // appends on the files, only now and then.
      bool checkpointed = LiveRecords(FileBytes(run.name + ".JNL")).empty();
      if (!run.syncs && !checkpointed && FileSize(run.name + ".JNL") == journal_size) {
        EXPECT_EQ(counted.calls + counted.journal_calls, 0) << "change " << i;
      }
    }
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk()) << run.name;
    run.syncs_made = counted.syncs;
    ResetEngineForTest();
    EXPECT_TRUE(CheckKeyedFile(run.name).sound()) << run.name;
  }
  SetJournalBoundForTest(0);
  EXPECT_GT(runs[0].syncs_made, 0);
  EXPECT_EQ(runs[1].syncs_made, 0);
  for (const char* extension : {".DAT", ".IX", ".DIA"}) {
    std::vector<uint8_t> synced = FileBytes(runs[0].name + extension);
    EXPECT_FALSE(synced.empty()) << extension;
    EXPECT_TRUE(synced == FileBytes(runs[1].name + extension)) << extension;
  }
}

// Without syncs a commit's appends wait in memory for the next sync of their file. A program
// killed then leaves N.DAT shorter than its header says, with the missing records in the log:
// the next open applies it, and every change the program saw committed is there, N.DAT and N.IX
// byte for byte what the same changes leave made with the syncs on.
TEST(CompanionFileTest, AKillWithAppendsHeldLosesNoCommittedChange) {
  TempDir dir;
  const std::string killed = dir.File("KILLED"), synced = dir.File("SYNCED");
  constexpr int kParts = 12;
  auto add_parts = [](KeyedFile* f) {
    std::vector<uint8_t> record(236, 'h');
    for (int i = 0; i < kParts && EngineOk(); ++i) {
      record[7] = uint8_t(i);
      LockFile(f);
      int32_t ref = 0;
      InsertRecord(f, ref, record.data());
      InsertKey(f, 1, ref, "1-" + std::to_string(i));
      InsertKey(f, 2, ref, "PART " + std::to_string(i % 3));
      UnlockFile(f);
    }
    return EngineOk();
  };
  for (const std::string& name : {killed, synced}) {
    ResetEngineForTest();
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, name, 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    if (name == synced) {
      ASSERT_TRUE(add_parts(f));
    }
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk());
  }
  ResetEngineForTest();
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ResetEngineForTest();
    SetEngineSyncs(false);
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, killed);
    char byte = add_parts(f) ? 'y' : 'n';
    if (write(ready[1], &byte, 1) != 1) _exit(5);
    pause();
    _exit(0);
  }
  close(ready[1]);
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  close(ready[0]);
  EXPECT_EQ(byte, 'y');
  EXPECT_LT(FileSize(killed + ".DAT"), off_t{236} * (kParts + 1)) << "nothing was held";
  kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  ResetEngineForTest();
  EngineStartWithBudget(16 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, killed);
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(EntryCount(f, 1), kParts);
  EXPECT_EQ(EntryCount(f, 2), kParts);
  EXPECT_EQ(RecordSlotCount(f), kParts + 1);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  ResetEngineForTest();
  EXPECT_TRUE(CheckKeyedFile(killed).sound());
  for (const char* extension : {".DAT", ".IX"}) {
    EXPECT_TRUE(FileBytes(killed + extension) == FileBytes(synced + extension)) << extension;
  }
}

TEST(CompanionFileTest, HugeCompanionFileWithoutMarkerIsRefusedUnread) {
  TempDir dir;
  std::string name = dir.File("PARTS");
  KeyedFile* f = PartsOnDisk(name);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  // A sparse terabyte of zeros after the first byte: no marker, nothing that could be replayed.
  if (truncate((name + ".DIA").c_str(), 1) != 0 ||
      truncate((name + ".DIA").c_str(), off_t{1} << 40) != 0)
    GTEST_SKIP() << "no sparse files of 1 TiB here";
  OpenKeyedFile(f, name);
  EXPECT_EQ(EngineError(), kIsamBadReplay);
  EXPECT_EQ(f, nullptr);
  ResetEngineForTest();
}

// The companion file is read through a shared view of its first page. Cut to nothing by another
// process while open, the view lies past the end of the file and touching it raises SIGBUS: the
// read must fall back to a file call, find the marker missing and repair, never end the program.
// A SIGBUS that is not the engine's own still ends the program, as it would have.
TEST(CompanionFileTest, CompanionCutToNothingUnderItsViewIsRepairedNotASignal) {
  TempDir dir;
  std::string name = dir.File("PARTS");
  KeyedFile* f = PartsOnDisk(name);
  LockFile(f);
  InsertKey(f, 1, 1, "1-A");
  UnlockFile(f);
  int32_t ref = 0;
  LookupKey(f, 1, ref, "1-A");  // the view is made and read
  ASSERT_TRUE(EngineOk());
  ASSERT_EQ(truncate((name + ".DIA").c_str(), 0), 0);
  for (int i = 0; i < 2; ++i) {
    ref = 0;
    LookupKey(f, 1, ref, "1-A");
    EXPECT_TRUE(EngineOk()) << EngineError();
    EXPECT_EQ(ref, 1);
    ASSERT_EQ(truncate((name + ".DIA").c_str(), 0), 0);
    LockFile(f);  // the lock reads the view too
    EXPECT_TRUE(EngineOk()) << EngineError();
    UnlockFile(f);
    EXPECT_TRUE(EngineOk()) << EngineError();
  }
  CloseKeyedFile(f);
  EXPECT_TRUE(EngineOk());
  ResetEngineForTest();
  EXPECT_EXIT(
      {
        int fd = open(dir.File("CUT").c_str(), O_RDWR | O_CREAT, 0644);
        void* view = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fd, 0);
        std::_Exit(*static_cast<volatile uint8_t*>(view));  // past the end of an empty file
      },
      // Killed by SIGBUS, or stopped by the handler that was there before (the sanitizers').
      [](int status) { return !(WIFEXITED(status) && WEXITSTATUS(status) == 0); }, "");
}

// Records and index pages are read through shared maps of N.DAT and N.IX. A file cut short by
// another process while open leaves its map reaching past the end, where a touch raises SIGBUS:
// the read must fall back to a file call and give the short-read code, never end the program.
TEST(MappedReadTest, FilesCutShortUnderTheirMapsGiveTheShortReadCode) {
  struct Case {
    const char* what;
    const char* file;
    off_t keep;
  } cases[] = {{"records past the first page of N.DAT", ".DAT", 4096},
               {"every page of N.IX", ".IX", 0}};
  for (const Case& c : cases) {
    TempDir dir;
    std::string name = dir.File("PARTS");
    KeyedFile* f = PartsOnDisk(name);  // 16 page buffers: far fewer than the pages below
    constexpr int kParts = 2000;
    std::vector<uint8_t> record(236);
    LockFile(f);
    for (int i = 1; i <= kParts && EngineOk(); ++i) {
      std::fill(record.begin(), record.end(), uint8_t(i));
      int32_t ref = 0;
      InsertRecord(f, ref, record.data());
      InsertKey(f, 1, ref, "1-" + std::to_string(100000 + i));
      InsertKey(f, 2, ref, "DESC " + std::to_string(i));
    }
    UnlockFile(f);
    CloseKeyedFile(f);
    OpenKeyedFile(f, name);
    ASSERT_TRUE(EngineOk()) << c.what;
    int32_t ref = 0;
    LookupKey(f, 1, ref, "1-" + std::to_string(100000 + kParts));  // both maps are made
    ReadRecord(f, ref, record.data());
    ASSERT_TRUE(EngineOk()) << c.what;
    ASSERT_EQ(truncate((name + c.file).c_str(), c.keep), 0);
    int16_t first_failure = 0;
    for (int i = 1; i <= kParts && first_failure == 0; ++i) {
      LookupKey(f, 1, ref, "1-" + std::to_string(100000 + i));
      if (EngineOk()) ReadRecord(f, ref, record.data());
      if (!EngineOk()) first_failure = EngineError();
      else EXPECT_EQ(record[0], uint8_t(i)) << c.what;
    }
    EXPECT_EQ(first_failure, kIsamShortRead) << c.what;
    CloseKeyedFile(f);
    ResetEngineForTest();
  }
}

// A driver with two stations that refuses what a test tells it to.
class ScriptedDriver : public StationDriver {
 public:
  bool LockRegion(FileIo&, int32_t offset, int32_t) override {
    ++locks;
    return !(refuse_open && offset == 0);
  }
  bool UnlockRegion(FileIo&, int32_t, int32_t) override {
    ++unlocks;
    return true;
  }
  bool PrepareSharedFile(FileIo&) override { return true; }
  bool ShutDown() override { return !refuse_shutdown; }
  int StationNumber() const override { return 1; }
  int StationCount() const override { return 2; }
  bool refuse_open = false, refuse_shutdown = false;
  int locks = 0, unlocks = 0;
};

// Without syncs a station alone holds its appends back until the next sync of the file; with
// other stations, which read the files themselves, every byte of a change is on the file when
// its unlock returns.
TEST_F(LockTest, AppendsAreHeldOnlyByAStationAlone) {
  ScriptedDriver driver;
  for (bool alone : {true, false}) {
    ResetEngineForTest();
    SetEngineFileSystem(&fs_);
    SetEngineSyncs(false);
    if (!alone) SelectStationDriver(&driver);
    EngineStartWithBudget(uint64_t{64} * kPageBufferBytes);
    const std::string name = alone ? "ALONE" : "SHARED";
    KeyedFile* f = MakeParts(name);
    std::vector<uint8_t> record(236, 'a');
    LockFile(f);
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    InsertKey(f, 1, ref, "1-A");
    UnlockFile(f);
    ASSERT_TRUE(EngineOk()) << EngineError();
    size_t on_file = alone ? 236 : 2 * 236;
    EXPECT_EQ(Bytes(name + ".DAT").size(), on_file) << name;
    SetEngineSyncs(true);  // what was held goes on at once
    EXPECT_EQ(Bytes(name + ".DAT").size(), 2u * 236) << name;
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk()) << name;
    EXPECT_EQ(Bytes(name + ".DAT").size(), 2u * 236) << name;
    EXPECT_TRUE(Sound(name)) << name;
  }
  ResetEngineForTest();
}

TEST_F(LockTest, PluggedDriverSeesTheRegionsAndOtherStationsAreFlagged) {
  ScriptedDriver driver;
  SelectStationDriver(&driver);
  KeyedFile* f = MakeParts();
  // Three areas of one byte behind the marker.
  EXPECT_EQ(Bytes("PARTS.DIA").size(), 6u);
  LockFile(f);
  InsertKey(f, 2, 4, "X");
  UnlockFile(f);
  ASSERT_TRUE(EngineOk());
  const auto& dia = Bytes("PARTS.DIA");
  EXPECT_EQ(dia[4], 0);  // own area (station 1) zeroed
  // Station 2's area: index 2 (bit 2), the data header (bit 0), file changed (bit 3).
  EXPECT_EQ(dia[5] & 0x0D, 0x0D);
  EXPECT_EQ(driver.locks, driver.unlocks);
  driver.refuse_open = true;
  LockFile(f);
  EXPECT_EQ(EngineError(), kIsamLockRefused);
  EXPECT_EQ(ErrorClass(), 2);
  driver.refuse_open = false;
  // Another station changed index 2: our own area gets the flags, the next read takes them in.
  Bytes("PARTS.DIA")[4] = 0x0C;
  int32_t ref = 0;
  std::string key = "X";
  SeekKey(f, 2, ref, key);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(Bytes("PARTS.DIA")[4], 0);
  CloseKeyedFile(f);
  driver.refuse_shutdown = true;
  EngineStop();
  EXPECT_EQ(EngineError(), kIsamStopRefused);
  driver.refuse_shutdown = false;
  EngineStop();
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(&CurrentStationDriver() == &driver, false);
}

// A driver of no stations that refuses the own area (offset 3 for station 0) when told to, and
// counts the regions it granted and those given back.
class AloneRefusingReads : public SingleStationDriver {
 public:
  bool LockRegion(FileIo&, int32_t offset, int32_t) override {
    if (refuse_reads && offset == 3) return false;
    ++granted;
    return true;
  }
  bool UnlockRegion(FileIo&, int32_t, int32_t) override {
    ++released;
    return true;
  }
  bool refuse_reads = false;
  int granted = 0, released = 0;
};

// Only the engine's own single-station driver grants a read call's region without being asked;
// any other driver, even one of no stations, is asked at each read call, and a refusal comes back
// as the call's own code with nothing left held. Under the built-in driver the read still looks
// at its area: flags found there are taken in and cleared by the next read.
TEST_F(LockTest, ReadCallsAskEveryDriverButTheBuiltInOneAndStillReadTheirArea) {
  AloneRefusingReads driver;
  SelectStationDriver(&driver);
  KeyedFile* f = MakeParts();
  std::vector<uint8_t> record(236, 'r');
  int32_t ref = 0;
  LockFile(f);
  InsertRecord(f, ref, record.data());
  InsertKey(f, 1, ref, "1-A");
  UnlockFile(f);
  ASSERT_TRUE(EngineOk()) << EngineError();
  int32_t found = 0;
  struct ReadCall {
    const char* name;
    std::function<void()> call;
    int refused;
  };
  const ReadCall calls[] = {
      {"LookupKey", [&] { LookupKey(f, 1, found, "1-A"); }, kIsamLookupFailed},
      {"ReadRecord", [&] { ReadRecord(f, ref, record.data()); }, kIsamReadRecordFailed},
  };
  for (const ReadCall& c : calls) {
    driver.refuse_reads = false;
    int granted = driver.granted;
    c.call();
    EXPECT_TRUE(EngineOk()) << c.name << " " << EngineError();
    EXPECT_EQ(driver.granted, granted + 1) << c.name;
    driver.refuse_reads = true;
    c.call();
    EXPECT_EQ(EngineError(), c.refused) << c.name;
    EXPECT_EQ(driver.granted, driver.released) << c.name;
  }
  SelectSingleStationDriver();
  for (const ReadCall& c : calls) {
    int granted = driver.granted;
    Bytes("PARTS.DIA")[3] = 0x0C;  // index 2 and the file changed
    c.call();
    EXPECT_TRUE(EngineOk()) << c.name << " " << EngineError();
    EXPECT_EQ(Bytes("PARTS.DIA")[3], 0) << c.name;
    EXPECT_EQ(driver.granted, granted) << c.name;
  }
  EXPECT_EQ(found, ref);
  CloseKeyedFile(f);
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

class RepairTest : public EngineTest {};

// A companion file without its marker holding a page image and a header image: the open
// replays both into the index file, then writes the marker back.
TEST_F(RepairTest, ReplaysPageAndHeaderImagesLeftInTheCompanionFile) {
  KeyedFile* f = MakeOneIndex(false);
  LockFile(f);
  InsertKey(f, 1, 1, "A");
  InsertKey(f, 1, 2, "B");
  UnlockFile(f);
  CloseKeyedFile(f);
  PageImage page{};
  page.count = 3;
  page.entries[0].child = 0;
  const char* keys[] = {"A", "B", "C"};
  for (int i = 1; i <= 3; ++i) page.entries[i] = IndexEntry{i, 0, {1, uint8_t(keys[i - 1][0])}};
  std::vector<uint8_t> packed(static_cast<size_t>(PackedPageBytes(3, 20)));
  PackPage(page, 20, packed.data());
  std::vector<uint8_t> dia = {0};
  dia.reserve(4096);  // one block from the start (GCC 12 misjudges the growth at -O2)
  auto put16 = [&](uint16_t v) { dia.push_back(uint8_t(v)), dia.push_back(uint8_t(v >> 8)); };
  auto put32 = [&](int32_t v) {
    put16(uint16_t(uint32_t(v) & 0xFFFF));
    put16(uint16_t(uint32_t(v) >> 16));
  };
  put16(3);  // page image: count, key number, bytes 4.. of the page, page number, child 0
  put16(1);
  dia.insert(dia.end(), packed.begin() + 4, packed.end());
  put32(1);
  put32(0);
  put16(1000);  // header image: key number, 26 header bytes, free-chain value (-2: none)
  put16(1);
  uint8_t header[kIndexHeaderSize];
  EncodeIndexHeader(IndexHeader{-1, 0, 1, PageSizeFor(20), 1, 0, 3}, header);
  dia.insert(dia.end(), header, header + sizeof header);
  put32(-2);
  put16(2000);
  Bytes("T.DIA") = dia;
  OpenKeyedFile(f, "T");
  ASSERT_TRUE(EngineOk()) << EngineError();
  EXPECT_EQ(Bytes("T.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
  EXPECT_EQ(EntryCount(f, 1), 3);
  int32_t ref = 0;
  LookupKey(f, 1, ref, "C");
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(ref, 3);
  CloseKeyedFile(f);
  EXPECT_TRUE(Sound("T"));
}

TEST_F(RepairTest, ImpossibleHeaderImagesAreNotReplayed) {
  KeyedFile* f = MakeOneIndex(false);
  LockFile(f);
  InsertKey(f, 1, 1, "A");
  UnlockFile(f);
  CloseKeyedFile(f);
  const std::vector<uint8_t> ix = Bytes("T.IX"), dat = Bytes("T.DAT");
  struct Case {
    const char* what;
    int part;
    int32_t first_free, free_count, slots_used, root, entries;
  } cases[] = {
      {"root beyond the pages used", 1, -1, 0, 1, 5, 1},
      {"first free page outside", 1, -7, 0, 1, 1, 1},
      {"negative entry count", 1, -1, 0, 1, 1, -3},
      {"more free pages than pages", 1, 1, 2, 1, 0, 0},
      {"record free count above slots used", 0, -1, 4, 2, 0, 0},
      {"first free record outside", 0, 9, 1, 2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes("T.IX") = ix;
    Bytes("T.DAT") = dat;
    uint8_t image[kIndexHeaderSize] = {};
    if (c.part == 0)
      EncodeDataHeader(DataHeader{c.first_free, c.free_count, c.slots_used, 32, 1, 0}, image);
    else
      EncodeIndexHeader(IndexHeader{c.first_free, c.free_count, c.slots_used, PageSizeFor(20),
                                    c.root, 0, c.entries},
                        image);
    std::vector<uint8_t> dia = {0, 0xE8, 0x03, uint8_t(c.part), 0};  // 1000: a header image
    dia.insert(dia.end(), image, image + sizeof image);
    for (uint8_t b : {0xFE, 0xFF, 0xFF, 0xFF, 0xD0, 0x07}) dia.push_back(b);  // no chain; end
    Bytes("T.DIA") = dia;
    OpenKeyedFile(f, "T");
    EXPECT_EQ(EngineError(), kIsamBadReplay);
    EXPECT_EQ(Bytes("T.IX"), ix);
    EXPECT_EQ(Bytes("T.DAT"), dat);
  }
}

}  // namespace
}  // namespace stockhand
