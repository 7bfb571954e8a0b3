// Fault loop: the same locked workload runs again and again, failing the 1st, 2nd, 3rd ... file
// transfer in turn (once, or from there on as a vanished disk would), until a run meets no
// fault. After every run the files either open and prove sound, or are refused as defective
// (10010) because their update-in-progress byte says so. Nothing in between is allowed. A failing
// write either writes nothing or is torn after its first four bytes (a free-chain link's worth).
#include "base/bytes.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

struct FaultMode {
  bool sticky;
  size_t torn_bytes;
};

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
  static std::string PartKey(int i) { return "1-" + std::to_string(1000 + i * 7 % 500); }
  static std::string Description(int i) { return "DESC " + std::to_string(i % 9); }
  static bool AddPart(KeyedFile* f, int i) {
    std::vector<uint8_t> record(236, uint8_t(i));
    PutI32(record.data(), 0);
    int32_t ref = 0;
    InsertRecord(f, ref, record.data());
    if (EngineOk()) InsertKey(f, 1, ref, PartKey(i));
    if (EngineOk()) InsertKey(f, 2, ref, Description(i));
    return EngineOk();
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
  static void Workload() {
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    if (!EngineOk()) return;
    LockFile(f);
    for (int i = 40; i < 160 && EngineOk(); ++i) AddPart(f, i);
    UnlockFile(f);
    LockFile(f);
    for (int i = 0; i < 120 && EngineOk(); i += 1) RemovePart(f, i);
    UnlockFile(f);
    LockFile(f);  // the freed record slots and pages are taken again
    for (int i = 0; i < 60 && EngineOk(); ++i) AddPart(f, i);
    UnlockFile(f);
    CloseKeyedFile(f);
  }

  MemoryFileSystem base_;
};

TEST_P(FaultLoopTest, FailedTransfersNeverCorruptSilently) {
  MakeBaseline();
  const bool sticky = GetParam().sticky;
  int refused = 0, sound = 0;
  for (long n = 1;; ++n) {
    MemoryFileSystem mem;
    for (const char* name : {"F.DAT", "F.IX", "F.DIA"}) mem.Bytes(name) = base_.Bytes(name);
    FaultFileSystem faulty(mem);
    faulty.SetTornBytes(GetParam().torn_bytes);
    ResetEngineForTest();
    SetEngineFileSystem(&faulty);
    EngineStartWithBudget(8 * kPageBufferBytes);
    faulty.Arm(n, sticky);
    Workload();
    bool fired = faulty.fired();
    faulty.Disarm();
    ResetEngineForTest();  // whatever the run left open is forgotten, as after a crash
    SetEngineFileSystem(&mem);
    EngineStartWithBudget(64 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    if (EngineError() == kIsamDefective) {
      ++refused;
    } else {
      ASSERT_TRUE(EngineOk()) << "fault at transfer " << n << ": open gave " << EngineError();
      CloseKeyedFile(f);
      IntegrityReport report = CheckKeyedFile("F", &mem);
      ASSERT_TRUE(report.sound()) << "fault at transfer " << n << ": " << report.problems[0];
      ++sound;
    }
    if (!fired) break;
    ASSERT_LT(n, 100000);
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(sound, 1);
}

INSTANTIATE_TEST_SUITE_P(OnceAndFromThenOn, FaultLoopTest,
                         ::testing::Values(FaultMode{false, 0}, FaultMode{true, 0},
                                           FaultMode{false, 4}, FaultMode{true, 4}),
                         [](const auto& info) {
                           return std::string(info.param.sticky ? "Sticky" : "Once") +
                                  (info.param.torn_bytes ? "Torn" : "");
                         });

}  // namespace
}  // namespace stockhand
