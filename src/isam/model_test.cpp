// Randomized model test: every index operation against an ordered set of (key, ref) pairs, over
// a table of configurations, with reopening between phases and the checker after each phase.
#include <ostream>
#include <random>
#include <set>

#include "base/bytes.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

struct Config {
  const char* name;
  bool duplicates;
  int key_length;
  int buffers;
  int keys;
};

// Shown in the test's listing instead of the bytes of the struct.
void PrintTo(const Config& config, std::ostream* out) { *out << config.name; }

class ModelTest : public EngineTest, public ::testing::WithParamInterface<Config> {
 protected:
  using Entry = std::pair<std::string, int32_t>;

  void SetUp() override {
    EngineTest::SetUp();
    ResetEngineForTest();
    SetEngineFileSystem(&fs_);
    EngineStartWithBudget(uint64_t(GetParam().buffers) * kPageBufferBytes);
    ASSERT_TRUE(EngineOk());
    f_ = MakeOneIndex(GetParam().duplicates, GetParam().key_length, "M");
    rng_.seed(20261220u + unsigned(GetParam().key_length) + (GetParam().duplicates ? 1 : 0));
  }

  std::string RandomKey() {
    // Few distinct keys when duplicates are allowed, so that many share one key.
    int length = 1 + int(rng_() % unsigned(GetParam().key_length));
    if (GetParam().duplicates) length = 1 + int(rng_() % 3);
    std::string key(size_t(length), ' ');
    for (char& c : key) c = char(GetParam().duplicates ? 'A' + rng_() % 4 : 0x41 + rng_() % 70);
    return key;
  }
  // The model's view of "the same entry": without duplicates the key alone.
  bool Contains(const std::string& key, int32_t ref) {
    if (GetParam().duplicates) return model_.count({key, ref}) != 0;
    auto it = model_.lower_bound({key, INT32_MIN});
    return it != model_.end() && it->first == key;
  }
  void Insert(int count) {
    LockFile(f_);
    for (int i = 0; i < count; ++i) {
      std::string key = RandomKey();
      int32_t ref = int32_t(1 + rng_() % 1000000);
      bool present = Contains(key, ref);
      InsertKey(f_, 1, ref, key);
      ASSERT_EQ(EngineError(), present ? kIsamDuplicate : 0) << key << " " << ref;
      if (!present) model_.insert({key, ref});
    }
    UnlockFile(f_);
    ASSERT_TRUE(EngineOk());
  }
  void Remove(int count) {
    LockFile(f_);
    for (int i = 0; i < count && !model_.empty(); ++i) {
      auto it = model_.begin();
      std::advance(it, long(rng_() % model_.size()));
      Entry e = *it;
      RemoveKey(f_, 1, e.second, e.first);
      ASSERT_TRUE(EngineOk()) << e.first << " " << EngineError();
      model_.erase(it);
      std::string absent = RandomKey();
      int32_t ref = int32_t(rng_() % 1000000 + 1);
      if (!Contains(absent, ref)) {
        RemoveKey(f_, 1, ref, absent);
        ASSERT_EQ(EngineError(), kIsamNoSuchEntry);
      }
    }
    UnlockFile(f_);
  }
  void Reopen() {
    CloseKeyedFile(f_);
    ASSERT_TRUE(EngineOk());
    ASSERT_TRUE(Sound("M"));
    OpenKeyedFile(f_, "M");
    ASSERT_TRUE(EngineOk());
  }
  void WalkBothWays() {
    RewindIndex(f_, 1);
    int32_t ref = 0;
    std::string key;
    for (const Entry& e : model_) {
      KeyAfter(f_, 1, ref, key);
      ASSERT_TRUE(EngineOk());
      ASSERT_EQ(Entry(key, ref), e);
    }
    KeyAfter(f_, 1, ref, key);
    ASSERT_EQ(EngineError(), kIsamNoNext);
    for (auto it = model_.rbegin(); it != model_.rend(); ++it) {
      KeyBefore(f_, 1, ref, key);
      ASSERT_TRUE(EngineOk());
      ASSERT_EQ(Entry(key, ref), *it);
    }
    KeyBefore(f_, 1, ref, key);
    ASSERT_EQ(EngineError(), kIsamNoPrevious);
    EXPECT_EQ(EntryCount(f_, 1), int32_t(model_.size()));
  }
  void LookUp(int count) {
    for (int i = 0; i < count; ++i) {
      std::string key = RandomKey();
      auto it = model_.lower_bound({key, INT32_MIN});
      int32_t ref = -5;
      LookupKey(f_, 1, ref, key);
      bool hit = it != model_.end() && it->first == key;
      ASSERT_EQ(EngineError(), hit ? 0 : kIsamNoKey) << key;
      if (hit) {
        ASSERT_EQ(ref, it->second);
      }
      std::string seek = key;
      SeekKey(f_, 1, ref, seek);
      ASSERT_EQ(EngineError(), it == model_.end() ? kIsamNoKeyAtOrAfter : 0);
      if (it == model_.end()) continue;
      ASSERT_EQ(Entry(seek, ref), *it);
      // One step on from the sought entry, and back.
      auto next = std::next(it);
      KeyAfter(f_, 1, ref, seek);
      ASSERT_EQ(EngineError(), next == model_.end() ? kIsamNoNext : 0);
      if (next != model_.end()) {
        ASSERT_EQ(Entry(seek, ref), *next);
      }
    }
  }

  // Levels of the tree as written on disk: root, then child 0 down to a leaf.
  int Depth() {
    const auto& ix = Bytes("M.IX");
    int32_t page_size = (GetParam().key_length + 9) * 62 + 6;
    int depth = 0;
    for (int32_t p = GetI32(ix.data() + 16); p != 0 && depth < 9; ++depth)
      p = GetI32(ix.data() + size_t(p) * size_t(page_size) + 2);
    return depth;
  }

  KeyedFile* f_ = nullptr;
  std::set<Entry> model_;
  std::mt19937 rng_;
};

TEST_P(ModelTest, MatchesTheModelThroughInsertsRemovalsAndReopens) {
  const int n = GetParam().keys;
  Insert(n);
  Reopen();
  if (n >= 6000) {
    EXPECT_GE(Depth(), 3);
  }
  WalkBothWays();
  LookUp(n / 10);
  Remove(n * 7 / 10);  // deep removal forces borrowing and merging at every level
  Reopen();
  WalkBothWays();
  LookUp(n / 10);
  Insert(n / 2);
  Remove(n / 4);
  Reopen();
  WalkBothWays();
  Remove(int(model_.size()));
  Reopen();
  WalkBothWays();
  EXPECT_EQ(EntryCount(f_, 1), 0);
  CloseKeyedFile(f_);
  EXPECT_TRUE(Sound("M"));
}

INSTANTIATE_TEST_SUITE_P(Configurations, ModelTest,
                         ::testing::Values(Config{"unique20", false, 20, 64, 12000},
                                           Config{"unique30SmallCache", false, 30, 8, 6000},
                                           Config{"duplicates30", true, 30, 64, 12000},
                                           Config{"duplicates3SmallCache", true, 3, 9, 6000},
                                           Config{"unique1", false, 1, 64, 200}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// A browse with refind on over both indexes of a PARTS-shaped file, against a model, while
// entries come and go between the steps: each KeyAfter or KeyBefore must return the entry
// next to the caller's last one (found again from its key and ref when the position was lost),
// whichever way the previous step went. Eight buffers and a ninth keep the cache under pressure.
class BrowseModelTest : public EngineTest {
 protected:
  using Entry = std::pair<std::string, int32_t>;
  struct Cursor {
    std::string key;  // the caller's variables, passed back at every step
    int32_t ref = 0;
    bool at_end = true;  // the position is before the first entry (also after the last)
  };

  std::string RandomKey(int k) {
    std::string key(1 + rng_() % (k == 1 ? 5 : 2), ' ');
    for (char& c : key) c = char('A' + rng_() % (k == 1 ? 6 : 3));
    return key;
  }
  // Index 1 has no duplicates: its entries compare by key alone.
  Entry Low(int k, const Cursor& c) const { return {c.key, k == 1 ? INT32_MIN : c.ref}; }
  Entry High(int k, const Cursor& c) const { return {c.key, k == 1 ? INT32_MAX : c.ref}; }

  void Change(int k) {
    LockFile(f_);
    if (rng_() % 5 < 3 || model_[k].empty()) {
      std::string key = RandomKey(k);
      int32_t ref = int32_t(1 + rng_() % 50000);
      auto same = model_[k].lower_bound({key, k == 1 ? INT32_MIN : ref});
      bool present =
          same != model_[k].end() && same->first == key && (k == 1 || same->second == ref);
      InsertKey(f_, k, ref, key);
      ASSERT_EQ(EngineError(), present ? kIsamDuplicate : 0) << k << " " << key;
      if (!present) model_[k].insert({key, ref});
    } else {
      // Half the time the caller's own entry goes, as when a browsed part is deleted.
      auto it = model_[k].find({cursor_[k].key, cursor_[k].ref});
      if (it == model_[k].end() || rng_() % 2)
        it = std::next(model_[k].begin(), long(rng_() % model_[k].size()));
      RemoveKey(f_, k, it->second, it->first);
      ASSERT_TRUE(EngineOk()) << EngineError();
      model_[k].erase(it);
    }
    UnlockFile(f_);
    cursor_[k].at_end = false;  // the position is lost: refind starts from the caller's entry
  }
  void Step(int k, bool forward) {
    Cursor& c = cursor_[k];
    const auto& m = model_[k];
    std::set<Entry>::const_iterator want;
    if (forward) {
      want = c.at_end ? m.begin() : m.upper_bound(High(k, c));
    } else {
      auto lb = c.at_end ? m.end() : m.lower_bound(Low(k, c));
      want = lb == m.begin() ? m.end() : std::prev(lb);
    }
    if (forward)
      KeyAfter(f_, k, c.ref, c.key);
    else
      KeyBefore(f_, k, c.ref, c.key);
    if (want == m.end()) {
      ASSERT_EQ(EngineError(), forward ? kIsamNoNext : kIsamNoPrevious);
      c.at_end = true;
    } else {
      ASSERT_TRUE(EngineOk()) << EngineError();
      ASSERT_EQ(Entry(c.key, c.ref), *want);
      c.at_end = false;
    }
  }

  KeyedFile* f_ = nullptr;
  std::set<Entry> model_[3];
  Cursor cursor_[3];
  std::mt19937 rng_{20261220u};
};

TEST_F(BrowseModelTest, RefindWalksBothWaysWhileEntriesComeAndGo) {
  ResetEngineForTest();
  SetEngineFileSystem(&fs_);
  EngineStartWithBudget(9 * kPageBufferBytes);
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, "B", 236, 2, MakeKeyTable({{5, false}, {2, true}}));
  ASSERT_TRUE(EngineOk());
  f_ = f;
  for (int round = 0; round < 3; ++round) {
    SetRefind(f_, 1);
    SetRefind(f_, 2);
    for (int step = 0; step < 20000; ++step) {
      int k = 1 + int(rng_() % 2), op = int(rng_() % 10);
      if (op < 4) {
        Change(k);
      } else if (op < 9) {
        Step(k, op < 7);
      } else {
        RewindIndex(f_, k);
        cursor_[k].at_end = true;
      }
      if (HasFatalFailure()) return;
    }
    CloseKeyedFile(f_);
    ASSERT_TRUE(Sound("B"));
    OpenKeyedFile(f_, "B");
    ASSERT_TRUE(EngineOk());
    cursor_[1].at_end = cursor_[2].at_end = false;  // opening loses every position
  }
  EXPECT_GT(model_[2].size(), 2000u);  // deep enough for walks across pages and levels
  CloseKeyedFile(f_);
}

}  // namespace
}  // namespace stockhand
