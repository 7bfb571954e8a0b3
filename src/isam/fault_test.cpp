// Fault loop: the same workload of three locked stretches runs again and again, failing the 1st,
// 2nd, 3rd ... file transfer or sync in turn (once, or from there on as a vanished disk would),
// until a run meets no fault. After every run the files open by themselves, prove sound and hold
// exactly the state after some whole stretch, never before the last one UnlockFile reported
// done. A failing write either writes nothing or is torn after its first four bytes. The runs
// are made with the engine's syncs on, and again with them off (no sync to fail then).
#include "base/bytes.h"
#include "base/exit_hooks.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

struct FaultMode {
  const char* name;
  bool sticky;
  size_t torn_bytes;
  bool syncs = true;  // off: the run makes its changes with the engine's syncs off
};

// Shown in the test's listing instead of the bytes of the struct.
void PrintTo(const FaultMode& mode, std::ostream* out) {
  *out << mode.name;
}

std::string PartKey(int i) { return "1-" + std::to_string(1000 + i * 7 % 500); }
std::string Description(int i) { return "DESC " + std::to_string(i % 9); }
// Part i: its record, then both of its keys.
bool AddPart(KeyedFile* f, int i) {
  std::vector<uint8_t> record(236, uint8_t(i));
  PutI32(record.data(), 0);
  int32_t ref = 0;
  InsertRecord(f, ref, record.data());
  if (EngineOk()) InsertKey(f, 1, ref, PartKey(i));
  if (EngineOk()) InsertKey(f, 2, ref, Description(i));
  return EngineOk();
}

class FaultLoopTest : public ::testing::TestWithParam<FaultMode> {
 protected:
  void SetUp() override { ResetEngineForTest(); }
  void TearDown() override { ResetEngineForTest(); }

  // Files of a keyed file F holding 40 parts with both keys.
  void MakeBaseline() {
    SetEngineFileSystem(&base_);
    EngineStartWithBudget(8 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, "F", 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    ASSERT_TRUE(EngineOk());
    LockFile(f);
    for (int i = 0; i < 40; ++i) AddPart(f, i);
    UnlockFile(f);
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk());
    ResetEngineForTest();
  }
  static bool RemovePart(KeyedFile* f, int i) {
    int32_t ref = 0;
    LookupKey(f, 1, ref, PartKey(i));
    if (EngineOk()) RemoveKey(f, 1, ref, PartKey(i));
    if (EngineOk()) RemoveKey(f, 2, ref, Description(i));
    if (EngineOk()) RemoveRecord(f, ref);
    return EngineOk();
  }
  // Adds enough parts to split pages, removes enough to merge them and adds again into the freed
  // slots and pages, as the counter would.
  // Returns the last stretch whose UnlockFile reported success (0: none). At the first failure
  // the run ends where it is, as a program stopping on the error would.
  static int Workload() {
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    if (!EngineOk()) return 0;
    auto stretch = [&](int first, int end, bool (*change)(KeyedFile*, int)) {
      LockFile(f);
      for (int i = first; i < end && EngineOk(); ++i) change(f, i);
      if (EngineOk()) UnlockFile(f);
      return EngineOk();
    };
    if (!stretch(40, 160, AddPart)) return 0;
    if (!stretch(0, 120, RemovePart)) return 1;
    if (!stretch(0, 60, AddPart)) return 2;  // the freed record slots and pages are taken again
    CloseKeyedFile(f);
    return 3;
  }
  // Parts present after stretch 0 (the baseline) to 3.
  static bool PresentAfter(int stretch, int i) {
    switch (stretch) {
      case 0: return i < 40;
      case 1: return true;
      case 2: return i >= 120;
      default: return i < 60 || i >= 120;
    }
  }
  // The stretch whose state the open file holds, or -1 when it matches none.
  static int StateOf(KeyedFile* f) {
    std::vector<bool> present(160);
    int count = 0;
    for (int i = 0; i < 160; ++i) {
      int32_t ref = 0;
      LookupKey(f, 1, ref, PartKey(i));
      present[i] = EngineOk();
      count += present[i];
    }
    if (EntryCount(f, 1) != count || EntryCount(f, 2) != count) return -1;
    for (int stretch = 0; stretch <= 3; ++stretch) {
      bool same = true;
      for (int i = 0; i < 160 && same; ++i) same = present[i] == PresentAfter(stretch, i);
      if (same) return stretch;
    }
    return -1;
  }

  MemoryFileSystem base_;
};

TEST_P(FaultLoopTest, FailedTransfersNeverCorruptSilently) {
  MakeBaseline();
  const bool sticky = GetParam().sticky;
  std::vector<int> states(4, 0);
  for (long n = 1;; ++n) {
    MemoryFileSystem mem;
    for (const char* name : {"F.DAT", "F.IX", "F.DIA"}) mem.Bytes(name) = base_.Bytes(name);
    FaultFileSystem faulty(mem);
    faulty.SetTornBytes(GetParam().torn_bytes);
    ResetEngineForTest();
    SetEngineFileSystem(&faulty);
    EngineStartWithBudget(8 * kPageBufferBytes);
    SetEngineSyncs(GetParam().syncs);
    faulty.Arm(n, sticky);
    int done = Workload();
    bool fired = faulty.fired();
    faulty.Disarm();
    ResetEngineForTest();  // whatever the run left open is forgotten, as after a crash
    SetEngineFileSystem(&mem);
    EngineStartWithBudget(64 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    ASSERT_TRUE(EngineOk()) << "fault at transfer " << n << ": open gave " << EngineError();
    int state = StateOf(f);
    CloseKeyedFile(f);
    IntegrityReport report = CheckKeyedFile("F", &mem);
    ASSERT_TRUE(report.sound()) << "fault at transfer " << n << ": " << report.problems[0];
    ASSERT_GE(state, done) << "fault at transfer " << n << ": not a whole stretch, or one lost";
    ++states[static_cast<size_t>(state)];
    if (!fired) break;
    ASSERT_LT(n, 100000);
  }
  // Faults early in a stretch leave the state before it; faults after its journal the state
  // after it.
  EXPECT_GT(states[0], 0);
  EXPECT_GT(states[1], 0);
  EXPECT_GT(states[3], 0);
}

INSTANTIATE_TEST_SUITE_P(OnceAndFromThenOn, FaultLoopTest,
                         ::testing::Values(FaultMode{"Once", false, 0},
                                           FaultMode{"Sticky", true, 0},
                                           FaultMode{"OnceTorn", false, 4},
                                           FaultMode{"StickyTorn", true, 4},
                                           FaultMode{"OnceWithoutSyncs", false, 0, false},
                                           FaultMode{"StickyTornWithoutSyncs", true, 4, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A commit that fails (a full disk, a failing write) keeps the stretch for another try: nothing
// reached the files, the file stays locked, and once the disk takes writes again the same
// UnlockFile commits all of it. A stretch whose call failed and that the program leaves without
// UnlockFile (a fatal stop on the error) is given up by the exit hook, not kept by half.
class FailedCommitTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetEngineForTest();
    ResetExitHooksForTest();
    SetEngineFileSystem(&faulty_);
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, "F", 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    ASSERT_TRUE(EngineOk());
    LockFile(f);
    for (int i = 0; i < 100; ++i) AddPart(f, i);
    UnlockFile(f);
    CloseKeyedFile(f);
    ASSERT_TRUE(EngineOk());
  }
  void TearDown() override {
    ResetExitHooksForTest();
    EngineTest::TearDown();
  }
  // Entries of index 1 and records in use, after a fresh open.
  std::pair<int32_t, int32_t> Counts() {
    ResetEngineForTest();
    SetEngineFileSystem(&fs_);
    EngineStartWithBudget(16 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    EXPECT_TRUE(EngineOk()) << EngineError();
    if (!f) return {-1, -1};
    int32_t in_use = 0;
    std::vector<uint8_t> record(236);
    for (int32_t slot = 1; slot < RecordSlotCount(f); ++slot) {
      ReadRecord(f, slot, record.data());
      in_use += GetI32(record.data()) == 0;
    }
    std::pair<int32_t, int32_t> counts{EntryCount(f, 1), in_use};
    CloseKeyedFile(f);
    EXPECT_TRUE(Sound("F", true));
    return counts;
  }
  FaultFileSystem faulty_{fs_};
};

TEST_F(FailedCommitTest, AFailedUnlockKeepsTheStretchForTheNextTry) {
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "F");
  LockFile(f);
  for (int i = 100; i < 200; ++i) ASSERT_TRUE(AddPart(f, i));
  std::vector<uint8_t> before = Bytes("F.IX");
  faulty_.Arm(1, true);  // from the journal's write on, the disk takes nothing
  UnlockFile(f);
  EXPECT_FALSE(EngineOk());
  EXPECT_TRUE(IsWriteLocked(f));
  EXPECT_EQ(Bytes("F.IX"), before);
  faulty_.Disarm();
  UnlockFile(f);
  EXPECT_TRUE(EngineOk()) << EngineError();
  CloseKeyedFile(f);
  EXPECT_EQ(Counts(), std::make_pair(200, 200));
}

TEST_F(FailedCommitTest, TheExitHookGivesUpAStretchWhoseCallFailed) {
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "F");
  LockFile(f);
  for (int i = 100; i < 110; ++i) ASSERT_TRUE(AddPart(f, i));
  int32_t ref = 0;
  std::vector<uint8_t> record(236, 0);
  InsertRecord(f, ref, record.data());
  ASSERT_TRUE(EngineOk());
  InsertKey(f, 1, ref, "1-TOO-LONG-FOR-THE-INDEX");  // the record stays without its keys
  ASSERT_EQ(EngineError(), kIsamKeyTooLong);
  RunExitHooks();  // as a fatal stop on that error would
  EXPECT_EQ(Counts(), std::make_pair(100, 100));
}

}  // namespace
}  // namespace stockhand
