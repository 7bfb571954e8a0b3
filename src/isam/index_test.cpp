// Index operations: the edge cases of the B-tree (split, redistribution, merge, root collapse,
// page reuse), duplicates, the walk with and without refind, and the key-number checks.
#include <algorithm>
#include <functional>

#include "base/bytes.h"
#include "isam/layout.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

std::string Key(int i) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "K%05d", i);
  return buf;
}

class IndexTest : public EngineTest {
 protected:
  // Index file facts as written on disk (after UnlockFile wrote everything out).
  int32_t HeaderField(int offset) { return GetI32(Bytes("T.IX").data() + offset); }
  int32_t Root() { return HeaderField(16); }
  int PageCount(int32_t page) {
    return GetU16(Bytes("T.IX").data() + static_cast<size_t>(page) * PageSizeFor(20));
  }
  int32_t Child(int32_t page, int entry) {
    const uint8_t* p = Bytes("T.IX").data() + static_cast<size_t>(page) * PageSizeFor(20);
    return entry == 0 ? GetI32(p + 2) : GetI32(p + 10 + (entry - 1) * 29);
  }
  std::string PageKey(int32_t page, int entry) {
    const uint8_t* p = Bytes("T.IX").data() + static_cast<size_t>(page) * PageSizeFor(20);
    return GetShortString(p + 14 + (entry - 1) * 29, 20);
  }
  void InsertRange(KeyedFile* f, int from, int to) {
    LockFile(f);
    for (int i = from; i <= to; ++i) {
      InsertKey(f, 1, i, Key(i));
      ASSERT_TRUE(EngineOk()) << i << " " << EngineError();
    }
    UnlockFile(f);
  }
  std::vector<std::string> Walk(KeyedFile* f, bool forward) {
    std::vector<std::string> keys;
    RewindIndex(f, 1);
    int32_t ref = 0;
    std::string key;
    for (;;) {
      if (forward)
        KeyAfter(f, 1, ref, key);
      else
        KeyBefore(f, 1, ref, key);
      if (!EngineOk()) break;
      keys.push_back(key);
    }
    EXPECT_EQ(EngineError(), forward ? kIsamNoNext : kIsamNoPrevious);
    return keys;
  }
};

TEST_F(IndexTest, SixtyThirdAscendingKeySplitsTheRoot) {
  KeyedFile* f = MakeOneIndex(false);
  InsertRange(f, 1, 62);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(PageCount(1), 62);
  InsertRange(f, 63, 63);
  ASSERT_EQ(Root(), 3);
  EXPECT_EQ(PageCount(3), 1);
  EXPECT_EQ(PageKey(3, 1), Key(32));
  EXPECT_EQ(Child(3, 0), 1);
  EXPECT_EQ(Child(3, 1), 2);
  EXPECT_EQ(PageCount(1), 31);
  EXPECT_EQ(PageKey(1, 31), Key(31));
  EXPECT_EQ(PageCount(2), 31);
  EXPECT_EQ(PageKey(2, 1), Key(33));
  EXPECT_TRUE(Sound("T"));
  // 64th key goes right; fill the right page to 62 and one more redistributes 47/47.
  InsertRange(f, 64, 64);
  EXPECT_EQ(PageCount(2), 32);
  InsertRange(f, 65, 94);
  EXPECT_EQ(PageCount(2), 62);
  EXPECT_EQ(PageCount(1), 31);
  InsertRange(f, 95, 95);
  EXPECT_EQ(PageCount(1), 47);
  EXPECT_EQ(PageCount(2), 47);
  EXPECT_EQ(PageCount(3), 1);
  EXPECT_EQ(PageKey(3, 1), Key(48));
  EXPECT_EQ(HeaderField(8), 3);  // still three pages
  EXPECT_TRUE(Sound("T"));
  CloseKeyedFile(f);
}

TEST_F(IndexTest, RemovalBorrowsMergesAndCollapsesTheRoot) {
  KeyedFile* f = MakeOneIndex(false);
  InsertRange(f, 1, 95);  // root 3 with pages 1 and 2 of 47 each (see above)
  LockFile(f);
  // Take 17 from the left page: 30 left, so it borrows floor((47 - 30) / 2) = 8 from the right.
  for (int i = 1; i <= 17; ++i) RemoveKey(f, 1, i, Key(i));
  UnlockFile(f);
  EXPECT_EQ(PageCount(1), 38);
  EXPECT_EQ(PageCount(2), 39);
  EXPECT_TRUE(Sound("T"));
  // Bring both pages down to 31; one more removal leaves 30 beside 31: they merge into
  // 30 + 1 + 31 = 62 and the root, left without entries, goes.
  LockFile(f);
  for (int i = 95; i > 95 - 8; --i) RemoveKey(f, 1, i, Key(i));
  for (int i = 18; i < 18 + 7; ++i) RemoveKey(f, 1, i, Key(i));
  ASSERT_TRUE(EngineOk());
  UnlockFile(f);
  EXPECT_EQ(PageCount(1), 31);
  EXPECT_EQ(PageCount(2), 31);
  LockFile(f);
  RemoveKey(f, 1, 25, Key(25));
  UnlockFile(f);
  EXPECT_EQ(Root(), 1);
  EXPECT_EQ(PageCount(1), 62);
  EXPECT_EQ(GetI32(Bytes("T.IX").data() + 2 * PageSizeFor(20)), -1);  // page 2 ends the chain
  EXPECT_EQ(HeaderField(4), 2);                                       // pages 2 and 3 freed
  EXPECT_TRUE(Sound("T"));
  CloseKeyedFile(f);
}

TEST_F(IndexTest, RemovingEveryKeyFreesEveryPageAndTheNextInsertReusesTheLastFreed) {
  KeyedFile* f = MakeOneIndex(false);
  InsertRange(f, 1, 3000);
  LockFile(f);
  for (int i = 1; i <= 3000; ++i) {
    RemoveKey(f, 1, i, Key(i));
    ASSERT_TRUE(EngineOk()) << i;
  }
  UnlockFile(f);
  int32_t pages = HeaderField(8);
  EXPECT_EQ(Root(), 0);
  EXPECT_EQ(HeaderField(22), 0);
  EXPECT_EQ(HeaderField(4), pages);
  EXPECT_TRUE(Sound("T"));
  int32_t last_freed = HeaderField(0);
  InsertRange(f, 7, 7);
  EXPECT_EQ(Root(), last_freed);
  EXPECT_EQ(HeaderField(8), pages);
  EXPECT_TRUE(Sound("T"));
  CloseKeyedFile(f);
}

TEST_F(IndexTest, DuplicatesAreOrderedByRef) {
  KeyedFile* f = MakeOneIndex(true, 30);
  LockFile(f);
  for (int32_t r : {7, 3, 5}) InsertKey(f, 1, r, "SMITH");
  InsertKey(f, 1, 3, "SMITH");
  EXPECT_EQ(EngineError(), kIsamDuplicate);
  InsertKey(f, 1, 1, "SMIT");
  InsertKey(f, 1, 2, "SMITHS");
  UnlockFile(f);
  int32_t ref = 0;
  LookupKey(f, 1, ref, "SMITH");
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(ref, 3);
  std::string key;
  std::vector<int32_t> refs;
  for (KeyAfter(f, 1, ref, key); EngineOk() && key == "SMITH"; KeyAfter(f, 1, ref, key))
    refs.push_back(ref);
  EXPECT_EQ(refs, (std::vector<int32_t>{5, 7}));  // after 3, where LookupKey left us
  LockFile(f);
  RemoveKey(f, 1, 5, "SMITH");
  EXPECT_TRUE(EngineOk());
  RemoveKey(f, 1, 5, "SMITH");
  EXPECT_EQ(EngineError(), kIsamNoSuchEntry);
  UnlockFile(f);
  ref = 99;
  LookupKey(f, 1, ref, "SMITHX");
  EXPECT_EQ(EngineError(), kIsamNoKey);
  EXPECT_EQ(ErrorClass(), 1);
  EXPECT_EQ(ref, 0) << "a key not found leaves no record number behind";
  EXPECT_EQ(EntryCount(f, 1), 4);
  CloseKeyedFile(f);
}

TEST_F(IndexTest, UniqueIndexRefusesTheSameKeyWithAnotherRef) {
  KeyedFile* f = MakeOneIndex(false);
  LockFile(f);
  InsertKey(f, 1, 1, "1-100");
  InsertKey(f, 1, 2, "1-100");
  EXPECT_EQ(EngineError(), kIsamDuplicate);
  RemoveKey(f, 1, 99, "1-100");  // without duplicates the ref does not matter
  EXPECT_TRUE(EngineOk());
  UnlockFile(f);
  EXPECT_EQ(EntryCount(f, 1), 0);
  CloseKeyedFile(f);
}

TEST_F(IndexTest, SeekKeyReturnsTheNextLargerEntry) {
  KeyedFile* f = MakeOneIndex(false);
  LockFile(f);
  for (const char* k : {"B", "D", "F"}) InsertKey(f, 1, k[0], k);
  UnlockFile(f);
  struct Case {
    const char* in;
    const char* out;
    int16_t code;
  } cases[] = {
      {"C", "D", 0}, {"D", "D", 0}, {"", "B", 0}, {"DA", "F", 0}, {"G", "G", kIsamNoKeyAtOrAfter}};
  for (const Case& c : cases) {
    std::string key = c.in;
    int32_t ref = 0;
    SeekKey(f, 1, ref, key);
    EXPECT_EQ(EngineError(), c.code) << c.in;
    if (c.code == 0) {
      EXPECT_EQ(key, c.out);
      EXPECT_EQ(ref, c.out[0]);
    }
  }
  CloseKeyedFile(f);
}

TEST_F(IndexTest, SeekKeyAndRefByDirection) {
  KeyedFile* f = MakeOneIndex(true);
  LockFile(f);
  for (int32_t r : {10, 20, 30}) InsertKey(f, 1, r, "M");
  UnlockFile(f);
  struct Case {
    int32_t ref;
    int16_t direction;
    int32_t want;
    int16_t code;
  } cases[] = {{20, 0, 20, 0},
               {25, 1, 30, 0},
               {25, -1, 20, 0},
               {25, 0, 0, kIsamEntryAbsent},
               {5, -1, 0, kIsamNoPrevious},
               {35, 1, 0, kIsamNoNext}};
  for (const Case& c : cases) {
    int32_t ref = c.ref;
    std::string key = "M";
    SeekKeyAndRef(f, 1, ref, key, c.direction);
    EXPECT_EQ(EngineError(), c.code) << c.ref << " " << c.direction;
    if (c.code == 0) {
      EXPECT_EQ(ref, c.want);
    }
  }
  CloseKeyedFile(f);
}

TEST_F(IndexTest, WalksWrapAroundAtBothEnds) {
  KeyedFile* f = MakeOneIndex(false);
  InsertRange(f, 1, 500);
  std::vector<std::string> fwd = Walk(f, true), back = Walk(f, false);
  ASSERT_EQ(fwd.size(), 500u);
  EXPECT_EQ(fwd.front(), Key(1));
  EXPECT_EQ(fwd.back(), Key(500));
  EXPECT_EQ(std::vector<std::string>(back.rbegin(), back.rend()), fwd);
  // After the end the next KeyAfter starts over.
  int32_t ref;
  std::string key;
  KeyAfter(f, 1, ref, key);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(key, Key(1));
  KeyBefore(f, 1, ref, key);
  EXPECT_EQ(EngineError(), kIsamNoPrevious);
  KeyBefore(f, 1, ref, key);
  EXPECT_EQ(key, Key(500));
  CloseKeyedFile(f);
}

TEST_F(IndexTest, LostPositionNeedsRefind) {
  KeyedFile* f = MakeOneIndex(false);
  InsertRange(f, 1, 200);
  int32_t ref = 0;
  std::string key = Key(100);
  SeekKey(f, 1, ref, key);
  InsertRange(f, 1000, 1000);
  KeyAfter(f, 1, ref, key);
  EXPECT_EQ(EngineError(), kIsamNoPositionAfter);
  KeyBefore(f, 1, ref, key);
  EXPECT_EQ(EngineError(), kIsamNoPositionBefore);
  SetRefind(f, 1);
  bool on = false;
  GetRefind(f, 1, on);
  EXPECT_TRUE(on);
  // The caller's entry (K00100, 100) is removed meanwhile: refind continues after it.
  LockFile(f);
  RemoveKey(f, 1, 100, Key(100));
  UnlockFile(f);
  KeyAfter(f, 1, ref, key);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(key, Key(101));
  LockFile(f);
  RemoveKey(f, 1, 101, Key(101));
  UnlockFile(f);
  KeyBefore(f, 1, ref, key);
  EXPECT_TRUE(EngineOk());
  EXPECT_EQ(key, Key(99));
  ClearRefind(f, 1);
  GetRefind(f, 1, on);
  EXPECT_FALSE(on);
  CloseKeyedFile(f);
}

// Keys are ordered byte by byte as unsigned numbers, a key before every longer key it begins
// (the order of std::string), whatever the key length: keys that differ at each position (with
// bytes 0, 1, 'A' and 0xFF), and every head of one key. Each is found again, and keys near them
// that were never inserted are not.
TEST_F(IndexTest, KeysDifferingAtAnyPositionKeepTheByteOrder) {
  for (int k : {5, 8, 20, 30}) {
    KeyedFile* f = MakeOneIndex(false, k, "L" + std::to_string(k));
    const std::string base(size_t(k), 'M');
    std::vector<std::string> keys;
    for (int len = 0; len <= k; ++len) keys.push_back(base.substr(0, size_t(len)));
    for (int at = 0; at < k; ++at)
      for (char b : {'\0', '\1', 'A', '\xFF'}) {
        std::string v = base;
        v[size_t(at)] = b;
        keys.push_back(v);
      }
    keys.erase(keys.begin());  // no empty key
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    LockFile(f);
    for (size_t i = 0; i < keys.size(); ++i) {  // an order far from sorted
      size_t j = i * 37 % keys.size();
      InsertKey(f, 1, int32_t(j + 1), keys[j]);
      ASSERT_TRUE(EngineOk()) << k << ": " << EngineError();
    }
    UnlockFile(f);
    EXPECT_EQ(Walk(f, true), keys) << k;
    for (size_t i = 0; i < keys.size(); ++i) {
      int32_t ref = 0;
      LookupKey(f, 1, ref, keys[i]);
      EXPECT_TRUE(EngineOk()) << k << " " << i;
      EXPECT_EQ(ref, int32_t(i + 1)) << k << " " << i;
    }
    std::vector<std::string> absent_keys = {base.substr(0, size_t(k - 1)) + "N",
                                            base.substr(0, 2) + std::string(1, '\x80')};
    if (k < 30) absent_keys.push_back(base + "M");  // a key longer than 30 is cut to 30
    for (const std::string& absent : absent_keys) {
      int32_t ref = 0;
      LookupKey(f, 1, ref, absent);
      EXPECT_EQ(EngineError(), kIsamNoKey) << k << " " << absent;
    }
    CloseKeyedFile(f);
  }
}

// A page cached by look-ups and then changed under the lock (inserts between its keys, inserts
// that split it, removals from it): the look-ups after each change find every key with its own
// ref and none of the removed ones, so nothing kept from the page before the change is used.
TEST_F(IndexTest, LookUpsAfterAChangeOfACachedPageSeeTheChange) {
  KeyedFile* f = MakeOneIndex(false);
  auto find = [&](int i) {
    int32_t ref = 0;
    LookupKey(f, 1, ref, Key(i));
    return EngineOk() ? ref : -EngineError();
  };
  InsertRange(f, 1, 40);
  for (int i = 1; i <= 40; ++i) ASSERT_EQ(find(i), i);  // the one page is cached
  struct Change {
    const char* what;
    int from, to;
    bool remove;
  } const changes[] = {
      {"inserts between the keys of the cached page", 1000, 1020, false},
      {"inserts that split it", 41, 200, false},
      {"removals from it", 1, 30, true},
  };
  std::vector<bool> present(1021, false);
  for (int i = 1; i <= 40; ++i) present[size_t(i)] = true;
  for (const Change& change : changes) {
    LockFile(f);
    for (int i = change.from; i <= change.to; ++i) {
      int key = change.from == 1000 ? (i - 1000) * 2 + 1 : i;  // 1000..: K00001, K00003, ...
      int number = change.from == 1000 ? 500 + i - 1000 : key;
      if (change.remove) {
        RemoveKey(f, 1, key, Key(key));
        present[size_t(key)] = false;
      } else if (change.from == 1000) {
        InsertKey(f, 1, number, Key(key) + "5");  // lies between Key(key) and the next
      } else {
        InsertKey(f, 1, key, Key(key));
        present[size_t(key)] = true;
      }
      ASSERT_TRUE(EngineOk()) << change.what << " " << i << " " << EngineError();
    }
    UnlockFile(f);
    ASSERT_TRUE(EngineOk());
    for (int i = 1; i <= 200; ++i)
      EXPECT_EQ(find(i), present[size_t(i)] ? i : -kIsamNoKey) << change.what << " " << i;
    for (int i = 0; i <= 20; ++i) {
      int32_t ref = 0;
      LookupKey(f, 1, ref, Key(i * 2 + 1) + "5");
      EXPECT_EQ(ref, 500 + i) << change.what << " " << i;
    }
  }
  CloseKeyedFile(f);
}

TEST_F(IndexTest, KeyLengthsAndKeyNumbersAreChecked) {
  KeyedFile* f = MakeParts();
  LockFile(f);
  std::string thirty(30, 'D');
  InsertKey(f, 2, 1, thirty);
  EXPECT_TRUE(EngineOk());
  InsertKey(f, 1, 1, thirty);
  EXPECT_EQ(EngineError(), kIsamKeyTooLong);
  UnlockFile(f);
  int32_t ref = 0;
  std::string key;
  bool flag;
  struct Case {
    const char* op;
    std::function<void(int)> call;
    int16_t code;
  } cases[] = {
      {"SeekKeyAndRef", [&](int k) { SeekKeyAndRef(f, k, ref, key, 1); }, kIsamBadKeySeekKeyAndRef},
      {"RewindIndex", [&](int k) { RewindIndex(f, k); }, kIsamBadKeyRewind},
      {"KeyAfter", [&](int k) { KeyAfter(f, k, ref, key); }, kIsamBadKeyAfter},
      {"KeyBefore", [&](int k) { KeyBefore(f, k, ref, key); }, kIsamBadKeyBefore},
      {"LookupKey", [&](int k) { LookupKey(f, k, ref, key); }, kIsamBadKeyLookup},
      {"SeekKey", [&](int k) { SeekKey(f, k, ref, key); }, kIsamBadKeySeek},
      {"InsertKey", [&](int k) { InsertKey(f, k, 1, "A"); }, kIsamBadKeyInsert},
      {"RemoveKey", [&](int k) { RemoveKey(f, k, 1, "A"); }, kIsamBadKeyRemove},
      {"SetRefind", [&](int k) { SetRefind(f, k); }, kIsamBadKeySetRefind},
      {"ClearRefind", [&](int k) { ClearRefind(f, k); }, kIsamBadKeyClearRefind},
      {"GetRefind", [&](int k) { GetRefind(f, k, flag); }, kIsamBadKeyGetRefind},
  };
  for (const Case& c : cases) {
    for (int k : {0, 3}) {
      c.call(k);
      EXPECT_EQ(EngineError(), c.code) << c.op << " " << k;
    }
  }
  CloseKeyedFile(f);
}

}  // namespace
}  // namespace stockhand
