// Damaged files: every impossible value met in a header, page or chain gives an error code (the
// hard-error 10190, or 10070 for a file cut short) and a problem line from the checker; never a
// crash or an endless walk.
#include <algorithm>

#include "base/bytes.h"
#include "isam/layout.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

constexpr int32_t kPage = 62 * 29 + 6;  // key length 20: the row is one page

std::string Key(int i) {
  return std::string("P").append(std::to_string(100000 + i));
}

class DamageTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    KeyedFile* f = MakeOneIndex(false);
    LockFile(f);
    for (int i = 0; i < 3000; ++i) InsertKey(f, 1, i + 1, Key(i));
    for (int i = 0; i < 200; ++i) RemoveKey(f, 1, i + 1, Key(i));  // frees a page or more
    UnlockFile(f);
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk());
    ASSERT_TRUE(Sound("T"));
  }
  uint8_t* Ix(int64_t offset) { return Bytes("T.IX").data() + offset; }
  int32_t Root() { return GetI32(Ix(16)); }
  uint8_t* PageAt(int32_t p) { return Ix(int64_t(p) * kPage); }
  // Every operation a counter program makes must end with an error, never a crash or a hang.
  std::vector<int16_t> Exercise() {
    std::vector<int16_t> codes;
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "T");
    codes.push_back(EngineError());
    if (!f) return codes;
    int32_t ref = 0;
    std::string key;
    for (int i = 0; i < 2800 && EngineOk(); i += 97) LookupKey(f, 1, ref, Key(i + 200));
    codes.push_back(EngineError());
    RewindIndex(f, 1);
    for (int steps = 0; steps < 5000; ++steps) {
      KeyAfter(f, 1, ref, key);
      if (!EngineOk()) break;
    }
    codes.push_back(EngineError());
    LockFile(f);
    for (int i = 0; i < 400 && EngineOk(); ++i) InsertKey(f, 1, 1, std::string("Q").append(std::to_string(i)));
    codes.push_back(EngineError());
    UnlockFile(f);
    CloseKeyedFile(f);
    return codes;
  }
  static bool Met(const std::vector<int16_t>& codes, int16_t code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }
};

TEST_F(DamageTest, ImpossiblePagesAndLinksGiveAnErrorCodeAndAProblemLine) {
  struct Case {
    const char* what;
    std::function<void()> damage;
    int16_t code;
  } cases[] = {
      {"root count above 62", [this] { PutU16(PageAt(Root()), 63); }, kIsamDamaged},
      {"root count 0", [this] { PutU16(PageAt(Root()), 0); }, kIsamDamaged},
      {"child outside the file", [this] { PutI32(PageAt(Root()) + 2, 99999); }, kIsamDamaged},
      {"cycle back to the root",
       [this] {
         int32_t child = GetI32(PageAt(Root()) + 2);
         PutI32(PageAt(child) + 2, Root());
       },
       kIsamDamaged},
      {"free page link outside the file", [this] { PutI32(PageAt(GetI32(Ix(0))), 77777); },
       kIsamDamaged},
      {"index file cut short", [this] { Bytes("T.IX").resize(Bytes("T.IX").size() / 2); },
       kIsamShortRead},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();  // fresh files for each case
    c.damage();
    IntegrityReport report = CheckKeyedFile("T", &fs_, false);
    EXPECT_FALSE(report.sound());
    std::vector<int16_t> codes = Exercise();
    EXPECT_TRUE(Met(codes, c.code));
    for (int16_t code : codes) EXPECT_NE(ErrorClassOf(code), 99) << code;
  }
}

TEST_F(DamageTest, DataFreeChainDamageIsRefused) {
  KeyedFile* f = MakeParts("D");
  std::vector<uint8_t> record(236, 0);
  int32_t ref;
  LockFile(f);
  for (int i = 0; i < 6; ++i) InsertRecord(f, ref, record.data());
  RemoveRecord(f, 2);
  RemoveRecord(f, 4);
  UnlockFile(f);
  CloseKeyedFile(f);
  struct Case {
    const char* what;
    int32_t link_of_4;
  } cases[] = {{"link outside the file", 50}, {"link to itself", 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> saved = Bytes("D.DAT");
    PutI32(Bytes("D.DAT").data() + 4 * 236, c.link_of_4);
    EXPECT_FALSE(CheckKeyedFile("D", &fs_).sound());
    OpenKeyedFile(f, "D");
    ASSERT_TRUE(EngineOk());
    LockFile(f);
    InsertRecord(f, ref, record.data());  // takes slot 4, whose link cannot be followed
    EXPECT_EQ(EngineError(), kIsamDamaged);
    EXPECT_EQ(RecordSlotCount(f), 7);
    UnlockFile(f);
    CloseKeyedFile(f);
    Bytes("D.DAT") = saved;
  }
}

// A free chain that loops back over more than one slot, in a file whose records start with a
// valid slot number instead of four zero bytes: a slot once handed out has its link overwritten
// by the record, so following the loop would hand the same live slot out again. The loop comes
// from the disk (a damaged link) or from one slot freed twice while the file is open.
TEST_F(DamageTest, FreeChainLoopNeverHandsOutALiveSlotTwice) {
  std::vector<uint8_t> record(236, 0x33);
  PutI32(record.data(), 1);  // reads as a link to slot 1
  struct Case {
    const char* what;
    bool damage_on_disk;
  } cases[] = {{"slot 2 linked back to slot 4 on disk", true}, {"slot 2 freed twice", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    KeyedFile* f = MakeParts("L");
    int32_t ref;
    LockFile(f);
    for (int i = 0; i < 6; ++i) InsertRecord(f, ref, record.data());
    RemoveRecord(f, 2);
    RemoveRecord(f, 4);  // the chain is 4, 2
    if (!c.damage_on_disk) RemoveRecord(f, 2);
    UnlockFile(f);
    ASSERT_TRUE(EngineOk());
    if (c.damage_on_disk) {
      CloseKeyedFile(f);
      PutI32(Bytes("L.DAT").data() + 2 * 236, 4);
      PutI32(Bytes("L.DAT").data() + 4, 4);  // a free count that does not end the loop
      OpenKeyedFile(f, "L");
      ASSERT_TRUE(EngineOk());
    }
    LockFile(f);
    std::vector<int32_t> handed_out;
    for (int i = 0; i < 4 && EngineOk(); ++i) {
      InsertRecord(f, ref, record.data());
      if (EngineOk()) handed_out.push_back(ref);
    }
    EXPECT_EQ(EngineError(), kIsamDamaged);
    std::vector<int32_t> distinct = handed_out;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    EXPECT_EQ(distinct.size(), handed_out.size()) << "a slot was handed out twice";
    UnlockFile(f);
    CloseKeyedFile(f);
  }
}

TEST_F(DamageTest, CountsAtTheTopOfTheirRangeRefuseTheNextChange) {
  struct Case {
    const char* what;
    const char* file;
    int offset;  // of a 32-bit header field
    int32_t value;
    bool record;  // the change that meets it: a record (else a key)
  } cases[] = {
      {"data slots used", "T.DAT", 8, INT32_MAX - 1, true},  // slot count INT32_MAX
      {"index pages used", "T.IX", 8, INT32_MAX, false},
      {"index entry count", "T.IX", 22, INT32_MAX, false},
  };
  std::vector<uint8_t> dat = Bytes("T.DAT"), ix = Bytes("T.IX");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes("T.DAT") = dat;
    Bytes("T.IX") = ix;
    if (!c.record) {  // a free page would be taken before the count is reached
      PutI32(Ix(0), -1);
      PutI32(Ix(4), 0);
    }
    PutI32(Bytes(c.file).data() + c.offset, c.value);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "T");
    ASSERT_TRUE(EngineOk()) << EngineError();
    LockFile(f);
    std::vector<uint8_t> record(32, 0);
    int32_t ref = 0;
    if (c.record) {
      InsertRecord(f, ref, record.data());
    } else {
      for (int i = 0; i < 200 && EngineOk(); ++i) InsertKey(f, 1, 1, Key(5000 + i));
    }
    EXPECT_EQ(EngineError(), kIsamDamaged);
    EXPECT_EQ(RecordSlotCount(f), c.record ? INT32_MAX : 1);  // the set-up wrote keys only
    UnlockFile(f);
    CloseKeyedFile(f);
  }
  Bytes("T.DAT") = dat;
  PutI32(Bytes("T.DAT").data() + 8, INT32_MAX);  // no slot count to tell: refused at the open
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "T");
  EXPECT_EQ(EngineError(), kIsamDamaged);
}

TEST_F(DamageTest, CheckerNamesEachProblem) {
  PutI32(Ix(22), 5);                 // entry count in the header
  PutI32(Ix(4), GetI32(Ix(4)) + 1);  // free count
  IntegrityReport report = CheckKeyedFile("T", &fs_, false);
  ASSERT_EQ(report.problems.size(), 2u);
  EXPECT_NE(report.problems[0].find("free chain holds"), std::string::npos);
  EXPECT_NE(report.problems[1].find("header says 5"), std::string::npos);
  std::vector<std::string> lines;
  EXPECT_FALSE(DumpKeyedFile("T", lines, &fs_));
  EXPECT_EQ(lines.back().rfind("problem: ", 0), 0u);
}

TEST_F(DamageTest, ArbitraryBytesNeverCrashTheChecker) {
  std::vector<uint8_t> good = Bytes("T.IX");
  uint32_t seed = 12345;
  for (int round = 0; round < 300; ++round) {
    Bytes("T.IX") = good;
    for (int i = 0; i < 20; ++i) {
      seed = seed * 1103515245u + 12345u;
      size_t at = (seed >> 8) % good.size();
      Bytes("T.IX")[at] = uint8_t(seed >> 3);
    }
    (void)CheckKeyedFile("T", &fs_, false);
    std::vector<int16_t> codes = Exercise();
    for (int16_t code : codes) EXPECT_NE(ErrorClassOf(code), 99) << code;
  }
}

}  // namespace
}  // namespace stockhand
