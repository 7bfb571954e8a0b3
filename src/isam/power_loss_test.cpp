// Power cuts: a mixed workload of locked stretches (adds, record rewrites, removals, changed
// descriptions) is cut at every change it makes to the disk in turn, and for each cut several
// images of what the disk may have kept are opened. Every image must open by itself, prove sound
// and hold exactly the state after the last stretch UnlockFile reported, or after the one in
// flight: that one wholly there or wholly absent. Nothing refused, nothing damaged, no commit
// lost. The same for creating, opening and deleting files that fail.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>

#include "base/bytes.h"
#include "isam/journal.h"
#include "isam/power_loss_fs.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

const std::vector<std::string> kNames = {"F.DAT", "F.IX", "F.DIA", "F.JNL"};
constexpr int kParts = 140;

struct Part {
  uint8_t fill;
  int description;  // which of the part's descriptions it carries
};
using State = std::map<int, Part>;

struct Step {
  enum Kind { kAdd, kRewrite, kRemove, kRedescribe } kind;
  int from, to;  // parts from..to-1
  uint8_t fill;
};
using Stretch = std::vector<Step>;

const std::vector<Stretch>& Workload() {
  static const std::vector<Stretch> stretches = {
      {{Step::kAdd, 0, 40, 1}},  // the baseline, before any cut
      {{Step::kAdd, 40, 100, 1}},
      {{Step::kRewrite, 0, 40, 2}},
      {{Step::kRemove, 20, 70, 0}},
      {{Step::kAdd, 100, kParts, 4}, {Step::kRedescribe, 70, 80, 4}},
      {{Step::kRemove, 0, 20, 0}, {Step::kAdd, 20, 40, 5}},
  };
  return stretches;
}

std::string PartKey(int i) { return "1-" + std::to_string(1000 + i); }
std::string Description(int i, int which) { return "DESC " + std::to_string((i + which) % 9); }

std::vector<uint8_t> Record(int i, uint8_t fill) {
  std::vector<uint8_t> r(236, fill);
  PutI32(r.data(), 0);
  PutI32(r.data() + 4, i);
  return r;
}

void Apply(const Step& s, State& state) {
  for (int i = s.from; i < s.to; ++i) {
    if (s.kind == Step::kAdd) state[i] = Part{s.fill, 0};
    if (s.kind == Step::kRewrite) state[i].fill = s.fill;
    if (s.kind == Step::kRemove) state.erase(i);
    if (s.kind == Step::kRedescribe) state[i] = Part{s.fill, state[i].description + 1};
  }
}

// The parts after the first n stretches.
State StateAfter(size_t n) {
  State state;
  for (size_t k = 0; k < n; ++k)
    for (const Step& s : Workload()[k]) Apply(s, state);
  return state;
}

// Makes the step's changes on the file; false at the first failure.
bool Run(KeyedFile* f, const Step& s, const State& before) {
  for (int i = s.from; i < s.to && EngineOk(); ++i) {
    int32_t ref = 0;
    if (s.kind != Step::kAdd) LookupKey(f, 1, ref, PartKey(i));
    if (!EngineOk()) return false;
    int which = s.kind == Step::kAdd ? 0 : before.at(i).description;
    if (s.kind == Step::kAdd) {
      InsertRecord(f, ref, Record(i, s.fill).data());
      if (EngineOk()) InsertKey(f, 1, ref, PartKey(i));
      if (EngineOk()) InsertKey(f, 2, ref, Description(i, 0));
    } else if (s.kind == Step::kRewrite) {
      RewriteRecord(f, ref, Record(i, s.fill).data());
    } else if (s.kind == Step::kRemove) {
      RemoveKey(f, 1, ref, PartKey(i));
      if (EngineOk()) RemoveKey(f, 2, ref, Description(i, which));
      if (EngineOk()) RemoveRecord(f, ref);
    } else {
      RemoveKey(f, 2, ref, Description(i, which));
      if (EngineOk()) InsertKey(f, 2, ref, Description(i, which + 1));
      if (EngineOk()) RewriteRecord(f, ref, Record(i, s.fill).data());
    }
  }
  return EngineOk();
}

bool Holds(KeyedFile* f, const State& want);

// Runs stretches first..last-1 on F; returns the last stretch UnlockFile reported (first - 1 when
// none). At the first failure the run ends where it is, as after the power went.
int RunStretches(int first, int last) {
  KeyedFile* f = nullptr;
  OpenKeyedFile(f, "F");
  if (!EngineOk()) return first - 1;
  for (int k = first; k < last; ++k) {
    State before = StateAfter(size_t(k));
    LockFile(f);
    for (const Step& s : Workload()[size_t(k)])
      if (EngineOk() && !Run(f, s, before)) break;
    if (EngineOk()) UnlockFile(f);
    if (!EngineOk()) return k - 1;
  }
  CloseKeyedFile(f);
  return last - 1;
}

// Whether the file holds the state after stretch `low` or after the next one.
bool HoldsWhole(KeyedFile* f, int low) {
  return Holds(f, StateAfter(size_t(low + 1))) ||
         (size_t(low + 1) < Workload().size() && Holds(f, StateAfter(size_t(low + 2))));
}

// Whether the open file holds exactly `want`: every part's keys, record and description, and
// nothing else.
bool Holds(KeyedFile* f, const State& want) {
  if (EntryCount(f, 1) != int32_t(want.size()) || EntryCount(f, 2) != int32_t(want.size()))
    return false;
  int32_t in_use = 0;
  std::vector<uint8_t> record(236);
  for (int32_t slot = 1; slot < RecordSlotCount(f); ++slot) {
    ReadRecord(f, slot, record.data());
    in_use += EngineOk() && GetI32(record.data()) == 0;
  }
  if (in_use != int32_t(want.size())) return false;
  for (int i = 0; i < kParts; ++i) {
    int32_t ref = 0;
    LookupKey(f, 1, ref, PartKey(i));
    auto it = want.find(i);
    if (EngineOk() != (it != want.end())) return false;
    if (it == want.end()) continue;
    ReadRecord(f, ref, record.data());
    if (!EngineOk() || record != Record(i, it->second.fill)) return false;
    std::string description = Description(i, it->second.description);
    SeekKeyAndRef(f, 2, ref, description, 0);
    if (!EngineOk()) return false;
  }
  return true;
}

class PowerLossTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetEngineForTest();
    SetEngineFileSystem(&base_);
    EngineStartWithBudget(8 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    CreateKeyedFile(f, "F", 236, 2, MakeKeyTable({{20, false}, {30, true}}));
    ASSERT_TRUE(EngineOk());
    CloseKeyedFile(f);
    ASSERT_EQ(RunStretches(0, 1), 0);
    ResetEngineForTest();
  }
  void TearDown() override {
    SetJournalBoundForTest(0);
    ResetEngineForTest();
  }

  // Opens an image; "" when it opens sound holding the state after stretch `low` or `low` + 1.
  std::string Verdict(MemoryFileSystem& image, int low) {
    ResetEngineForTest();
    SetEngineFileSystem(&image);
    EngineStartWithBudget(64 * kPageBufferBytes);
    KeyedFile* f = nullptr;
    OpenKeyedFile(f, "F");
    if (!EngineOk()) return "refused with " + std::to_string(EngineError());
    bool whole = HoldsWhole(f, low);
    CloseKeyedFile(f);
    if (!EngineOk()) return "close failed with " + std::to_string(EngineError());
    IntegrityReport report = CheckKeyedFile("F", &image);
    if (!report.sound()) return "damaged: " + report.problems.front();
    return whole ? "" : "holds no whole stretch at or after the last one reported";
  }

  MemoryFileSystem base_;
};

// Images per cut: STOCKHAND_POWER_IMAGES (the soak takes many), else a short run.
int ImagesPerCut() {
  const char* env = std::getenv("STOCKHAND_POWER_IMAGES");
  return env ? std::max(1, std::atoi(env)) : 4;
}

// Once with the journal's own bound (one log for the whole run, checkpointed at the close) and
// once checkpointing at every unlock, so that cuts also fall in checkpoints and in new cycles
// written over the records of the one before.
TEST_F(PowerLossTest, EveryCutOpensSoundWithExactlyTheCommittedStretches) {
  std::mt19937 random(20261220u);
  const int last = int(Workload().size());
  long cuts = 0;
  for (uint64_t bound : {uint64_t{0}, uint64_t{1}}) {
    SCOPED_TRACE(bound ? "a checkpoint at every unlock" : "the journal's own bound");
    for (long n = 1;; ++n) {
      PowerLossFileSystem disk;
      disk.Load(base_, kNames);
      ResetEngineForTest();
      SetEngineFileSystem(&disk);
      EngineStartWithBudget(8 * kPageBufferBytes);  // a small cache: pages leave it mid-stretch
      SetJournalBoundForTest(bound);
      disk.CutAt(n);
      int reported = RunStretches(1, last);
      bool cut = disk.cut();
      SetJournalBoundForTest(0);
      ResetEngineForTest();  // the program is gone with the power
      if (!cut) {
        ASSERT_EQ(reported, last - 1);
        break;
      }
      ++cuts;
      for (int i = 0; i < ImagesPerCut(); ++i) {
        MemoryFileSystem image;
        disk.Image(random, &image);
        ASSERT_EQ(Verdict(image, reported), "") << "cut at change " << n << ", image " << i;
      }
      ASSERT_LT(n, 100000);
    }
  }
  EXPECT_GT(cuts, 50);
}

// Files that cannot be created, opened or deleted at some point: every outcome is reported, and
// what is left opens sound with a whole stretch (or is not there at all).
TEST_F(PowerLossTest, FailingCreateOpenAndDeleteLeaveWholeFilesOrNone) {
  for (auto kind : {PowerLossFileSystem::Call::kCreate, PowerLossFileSystem::Call::kOpen,
                    PowerLossFileSystem::Call::kDelete}) {
    for (long n = 1;; ++n) {
      PowerLossFileSystem disk;  // empty
      ResetEngineForTest();
      SetEngineFileSystem(&disk);
      EngineStartWithBudget(8 * kPageBufferBytes);
      disk.FailCall(kind, n);
      KeyedFile* f = nullptr;
      CreateKeyedFile(f, "F", 236, 2, MakeKeyTable({{20, false}, {30, true}}));
      bool created = EngineOk();
      int reported = -1;
      if (created) {
        CloseKeyedFile(f);
        if (EngineOk()) reported = RunStretches(0, 3);
      }
      bool failed = disk.call_failed();
      disk.FailCall(kind, 0);
      ResetEngineForTest();
      SetEngineFileSystem(&disk);
      EngineStartWithBudget(64 * kPageBufferBytes);
      OpenKeyedFile(f, "F");
      // A failed create leaves no file, or (when only the last step failed) an empty one.
      if (!created && EngineError() == kIsamFileNotFound) continue;
      ASSERT_TRUE(EngineOk()) << "failing call " << n << ": " << EngineError();
      EXPECT_TRUE(HoldsWhole(f, reported)) << "failing call " << n;
      CloseKeyedFile(f);
      IntegrityReport report = CheckKeyedFile("F", &disk);
      EXPECT_TRUE(report.sound()) << "failing call " << n << ": " << report.problems.front();
      if (!failed) break;  // the nth call was never made: every one was failed in turn
      ASSERT_LT(n, 1000);
    }
  }
}

}  // namespace
}  // namespace stockhand
