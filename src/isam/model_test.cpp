// Randomized model test: every index operation against an ordered set of (key, ref) pairs, over
// a table of configurations, with reopening between phases and the checker after each phase.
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
