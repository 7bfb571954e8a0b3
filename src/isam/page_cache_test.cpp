// The page cache: hash look-up beside the LRU ring, write-back of dirty pages when their buffer
// is taken, and freed buffers reused first.
#include "isam/page_cache.h"

#include <functional>

#include "base/bytes.h"
#include "isam/keyed_file.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

class PageCacheTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    f_ = MakeOneIndex(false);
    LockFile(f_);
    // at least 30 pages of index 1 exist on disk.
    for (int i = 0; i < 3000; ++i) InsertKey(f_, 1, i + 1, std::string("K").append(std::to_string(100000 + i)));
    UnlockFile(f_);
    ASSERT_TRUE(EngineOk());
    pages_ = GetI32(Bytes("T.IX").data() + 8);
    ASSERT_GE(pages_, 30);
  }
  // PARTS-like file G with 2,000 keys in each of its two indexes (pages 1..20 of each exist).
  KeyedFile* MakeFilledParts() {
    KeyedFile* g = MakeParts("G");
    LockFile(g);
    for (int i = 0; i < 2000; ++i) {
      InsertKey(g, 1, i + 1, "P" + std::to_string(100000 + i));
      InsertKey(g, 2, i + 1, "D" + std::to_string(100000 + i));
    }
    UnlockFile(g);
    return EngineOk() ? g : nullptr;
  }
  int32_t pages_ = 0;
  KeyedFile* f_ = nullptr;
};

TEST_F(PageCacheTest, FindsEveryCachedPageAndEvictsTheLeastRecentlyUsed) {
  for (int buffers : {8, 16, 1000}) {
    PageCache cache;
    ASSERT_TRUE(cache.Init(buffers));
    PageBuffer* b = nullptr;
    for (int32_t p = 1; p <= pages_; ++p) ASSERT_EQ(cache.Get(f_, 1, p, false, &b), 0);
    int cached = 0;
    for (int32_t p = 1; p <= pages_; ++p) cached += cache.Find(f_, 1, p) != nullptr;
    EXPECT_EQ(cached, std::min(buffers, int(pages_)));
    // The most recent pages stay; the oldest went first.
    EXPECT_NE(cache.Find(f_, 1, pages_), nullptr);
    EXPECT_EQ(cache.Find(f_, 1, 1) != nullptr, buffers >= pages_);
    EXPECT_EQ(cache.Find(f_, 2, pages_), nullptr);  // another index, same page number
  }
}

// The cache remembers the buffers it found last; a remembered buffer that was taken for another
// page, released, or holds the same page number of another index is never handed out for it.
TEST_F(PageCacheTest, RememberedBuffersAreCheckedBeforeTheyAreHandedOut) {
  KeyedFile* g = MakeFilledParts();
  ASSERT_TRUE(g);
  auto on_disk = [&](KeyedFile* f, int key, int32_t page) {  // count and first ref as written
    const std::vector<uint8_t>& ix = Bytes(f == f_ ? "T.IX" : "G.IX");
    const uint8_t* p = ix.data() + PagePosition(*f, key, page);
    return std::make_pair(int(GetU16(p)), GetI32(p + 6));
  };
  PageCache cache;
  ASSERT_TRUE(cache.Init(8));
  struct Use {
    KeyedFile* f;
    int key;
  } uses[] = {{f_, 1}, {g, 1}, {g, 2}};
  for (int round = 0; round < 3; ++round) {
    for (int32_t p = 1; p <= 20; ++p) {
      for (const Use& u : uses) {
        PageBuffer* b = nullptr;
        ASSERT_EQ(cache.Get(u.f, u.key, p, false, &b), 0);
        ASSERT_EQ(cache.Get(u.f, u.key, p, false, &b), 0);  // found again at once
        EXPECT_EQ(b->owner, u.f);
        EXPECT_EQ(b->key_number, u.key);
        EXPECT_EQ(b->page, p);
        EXPECT_EQ(std::make_pair(int(b->image().count), b->image().entries[1].ref),
                  on_disk(u.f, u.key, p))
            << round << " " << u.key << " " << p;
        if ((p + round) % 5 == 0) cache.Release(b);
      }
    }
  }
}

// A guess of where a page is (a child hint) is taken only when the buffer holds exactly that
// page: a buffer with the same page of another index or of another file, another page of the
// same index, a released buffer, a number out of range or none all lead to the page itself (the
// buffer that already holds it, or the page read in when it is not cached), never to a second
// buffer for one page.
TEST_F(PageCacheTest, AGuessedBufferIsTakenOnlyWhenItHoldsThePage) {
  KeyedFile* g = MakeFilledParts();
  ASSERT_TRUE(g);
  const std::vector<uint8_t>& ix = Bytes("G.IX");
  auto on_disk = [&](int key, int32_t page) {  // count and first ref as written
    const uint8_t* p = ix.data() + PagePosition(*g, key, page);
    return std::make_pair(int(GetU16(p)), GetI32(p + 6));
  };
  PageCache cache;
  ASSERT_TRUE(cache.Init(16));
  PageBuffer *mine = nullptr, *other_index = nullptr, *other_file = nullptr,
             *other_page = nullptr, *released = nullptr;
  ASSERT_EQ(cache.Get(g, 1, 5, false, &mine), 0);
  ASSERT_EQ(cache.Get(g, 2, 5, false, &other_index), 0);
  ASSERT_EQ(cache.Get(f_, 1, 5, false, &other_file), 0);
  ASSERT_EQ(cache.Get(g, 1, 6, false, &other_page), 0);
  ASSERT_EQ(cache.Get(g, 1, 9, false, &released), 0);
  cache.Release(released);
  struct Case {
    const char* what;
    int32_t page;  // of index 1 of G; 5 is cached in `mine`, 7 is not cached
    int32_t guess;
  } const cases[] = {
      {"the right buffer", 5, cache.Number(mine)},
      {"the same page of another index", 5, cache.Number(other_index)},
      {"the same page of another file", 5, cache.Number(other_file)},
      {"another page of the index", 5, cache.Number(other_page)},
      {"a released buffer", 5, cache.Number(released)},
      {"no guess", 5, -1},
      {"a number past the last buffer", 5, cache.count() + 3},
      {"an uncached page, another page's buffer", 7, cache.Number(other_page)},
      {"an uncached page, a released buffer", 7, cache.Number(released)},
  };
  for (const Case& c : cases) {
    PageBuffer* b = nullptr;
    ASSERT_EQ(cache.Get(g, 1, c.page, false, &b, c.guess), 0) << c.what;
    EXPECT_EQ(b->owner, g) << c.what;
    EXPECT_EQ(b->key_number, 1) << c.what;
    EXPECT_EQ(b->page, c.page) << c.what;
    EXPECT_EQ(std::make_pair(int(b->image().count), b->image().entries[1].ref),
              on_disk(1, c.page))
        << c.what;
    EXPECT_EQ(cache.Find(g, 1, c.page), b) << c.what;  // the one buffer of that page
    if (c.page == 5) {
      EXPECT_EQ(b, mine) << c.what;
    }
  }
  CloseKeyedFile(g);
  EXPECT_TRUE(EngineOk());
}

TEST_F(PageCacheTest, DirtyPageIsWrittenWhenItsBufferIsTaken) {
  PageCache cache;
  ASSERT_TRUE(cache.Init(8));
  PageBuffer* b = nullptr;
  ASSERT_EQ(cache.Get(f_, 1, 2, false, &b), 0);
  int count = b->image().count;
  b->image().entries[1].ref = 424242;
  cache.MarkDirty(b);
  // The page goes to the index file as the engine sees it (behind the change's overlay).
  auto written = [&] {
    uint8_t page[10];
    size_t got = 0;
    EXPECT_EQ(f_->index.io->ReadAt(2 * PageSizeFor(20), page, sizeof page, &got), 0);
    return std::make_pair(GetU16(page), GetI32(page + 6));
  };
  EXPECT_NE(written().second, 424242);
  for (int32_t p = 3; p < 3 + 8; ++p) ASSERT_EQ(cache.Get(f_, 1, p, false, &b), 0);
  EXPECT_EQ(written().second, 424242);
  EXPECT_EQ(written().first, count);
  EXPECT_EQ(cache.Find(f_, 1, 2), nullptr);
}

TEST_F(PageCacheTest, ReleasedBufferIsReusedFirstAndDroppedPagesAreNotWritten) {
  PageCache cache;
  ASSERT_TRUE(cache.Init(8));
  PageBuffer* b = nullptr;
  for (int32_t p = 1; p <= 8; ++p) ASSERT_EQ(cache.Get(f_, 1, p, false, &b), 0);
  PageBuffer* five = nullptr;
  ASSERT_EQ(cache.Get(f_, 1, 5, false, &five), 0);
  cache.Release(five);
  ASSERT_EQ(cache.Get(f_, 1, 20, false, &b), 0);
  EXPECT_EQ(b, five);
  EXPECT_NE(cache.Find(f_, 1, 1), nullptr);  // the oldest page was not taken
  b->image().entries[1].ref = 777;
  cache.MarkDirty(b);
  std::vector<uint8_t> before = Bytes("T.IX");
  cache.DropFile(f_, 1);
  EXPECT_EQ(cache.Find(f_, 1, 20), nullptr);
  EXPECT_EQ(cache.WriteFile(f_, 0), 0);
  EXPECT_EQ(Bytes("T.IX"), before);
}

// Dropping one index, or a whole file, takes exactly its pages (visited through its owner list)
// and leaves every other file's and index's pages where they were, however the buffers were
// taken, released and reused before.
TEST_F(PageCacheTest, DropTakesExactlyThePagesOfThatFileOrIndex) {
  KeyedFile* g = MakeParts("G");
  LockFile(g);
  for (int i = 0; i < 2000; ++i) {
    std::string part = "P" + std::to_string(100000 + i);
    InsertKey(g, 1, i + 1, part);
    InsertKey(g, 2, i + 1, "D" + std::to_string(i % 7));
  }
  UnlockFile(g);
  ASSERT_TRUE(EngineOk());
  PageCache cache;
  ASSERT_TRUE(cache.Init(40));
  PageBuffer* b = nullptr;
  struct Owned {
    KeyedFile* file;
    int key;
    int32_t page;
  };
  std::vector<Owned> owned;
  for (int32_t p = 1; p <= 10; ++p)
    for (Owned o : {Owned{f_, 1, p}, Owned{g, 1, p}, Owned{g, 2, p}}) {
      ASSERT_EQ(cache.Get(o.file, o.key, o.page, false, &b), 0);
      owned.push_back(o);
    }
  PageBuffer* released = nullptr;
  ASSERT_EQ(cache.Get(g, 2, 4, false, &released), 0);
  cache.Release(released);  // off its owner list, then reused for another owner
  ASSERT_EQ(cache.Get(f_, 1, 11, false, &b), 0);
  owned.push_back(Owned{f_, 1, 11});
  auto cached = [&](const Owned& o) { return cache.Find(o.file, o.key, o.page) != nullptr; };
  auto expect_cached = [&](bool f1, bool g1, bool g2) {
    for (const Owned& o : owned) {
      bool want = o.file == f_ ? f1 : o.key == 1 ? g1 : g2;
      if (o.file == g && o.key == 2 && o.page == 4) want = false;
      EXPECT_EQ(cached(o), want) << (o.file == f_ ? "T" : "G") << " key " << o.key << " page "
                                 << o.page;
    }
  };
  expect_cached(true, true, true);
  cache.DropFile(g, 2);
  expect_cached(true, true, false);
  cache.DropFile(g, 0);
  expect_cached(true, false, false);
  // The dropped buffers are reused first, and a dropped page comes back on request.
  ASSERT_EQ(cache.Get(g, 1, 3, false, &b), 0);
  EXPECT_TRUE(cached(Owned{g, 1, 3}));
  for (const Owned& o : owned) {
    if (o.file == f_) {
      EXPECT_TRUE(cached(o)) << "T page " << o.page;
    }
  }
  cache.DropFile(f_, 0);
  cache.DropFile(g, 0);
  for (const Owned& o : owned) EXPECT_FALSE(cached(o));
  EXPECT_FALSE(cached(Owned{g, 1, 3}));
  CloseKeyedFile(g);
  EXPECT_TRUE(EngineOk());
}

// A written page is in the index file exactly as a write of the whole packed page leaves it,
// although only its head and the entries from the first changed one on are written: after an
// insertion or a removal at the first entry of a page, at its last, inside it, in a page above
// the leaves, a split, merges, a change given up, and in a page read from a file with stray
// bytes after a key (which must be written whole), every cached page that is not dirty is, over
// its packed length, the bytes PackPage makes of it.
TEST_F(PageCacheTest, PagesWrittenFromTheirFirstChangedEntryAreAsIfWrittenWhole) {
  auto key = [](int i) { return "K" + std::to_string(100000 + i); };  // ref i + 1 (SetUp)
  auto page_at = [&](int32_t p, PageImage* image) {
    return UnpackPage(Bytes("T.IX").data() + PagePosition(*f_, 1, p), 20, image);
  };
  auto last_root_entry = [&](int32_t* ref, std::string* k) {
    PageImage root{};
    ASSERT_TRUE(page_at(GetI32(Bytes("T.IX").data() + 16), &root));
    int i = root.count;
    ASSERT_GE(i, 2);
    *ref = root.entries[i].ref;
    k->assign(reinterpret_cast<const char*>(root.entries[i].key) + 1, root.entries[i].key[0]);
  };
  // A leaf of 33 or more entries (its last can go without an underflow): page and entry count.
  auto full_leaf = [&](int32_t* page, PageImage* image) {
    int32_t used = GetI32(Bytes("T.IX").data() + 8);
    for (*page = 1; *page <= used; ++*page)
      if (page_at(*page, image) && image->entries[0].child == 0 && image->count >= 33) return;
    FAIL() << "no leaf of 33 entries";
  };
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"an insertion before the first key", [&] { InsertKey(f_, 1, 5001, "J"); }},
      {"an insertion after the last key", [&] { InsertKey(f_, 1, 5002, "L"); }},
      {"an insertion inside a leaf", [&] { InsertKey(f_, 1, 5003, key(1500) + "A"); }},
      {"a removal of the first key", [&] { RemoveKey(f_, 1, 5001, "J"); }},
      {"a removal of the last key", [&] { RemoveKey(f_, 1, 5002, "L"); }},
      {"a removal of the first key of the leaves", [&] { RemoveKey(f_, 1, 1, key(0)); }},
      {"a removal of the last key of the page above the leaves",
       [&] {
         int32_t ref = 0;
         std::string k;
         last_root_entry(&ref, &k);
         RemoveKey(f_, 1, ref, k);
       }},
      {"splits",
       [&] {
         for (int i = 0; i < 80; ++i)
           InsertKey(f_, 1, 6000 + i, key(1000) + "S" + std::to_string(10 + i));
       }},
      {"merges",
       [&] {
         for (int i = 1200; i < 1400; ++i) RemoveKey(f_, 1, i + 1, key(i));
       }},
      {"a change given up, then one in the same pages",
       [&] {
         InsertKey(f_, 1, 7000, key(2000) + "G");
         RemoveKey(f_, 1, 2002, key(2001));
         ASSERT_EQ(AbandonStretch(*f_), 0);
         LockFile(f_);
         RemoveKey(f_, 1, 2003, key(2002));
       }},
      {"a page read with a stray byte after a key",
       [&] {
         UnlockFile(f_);
         int32_t page = 0;
         PageImage leaf{};
         full_leaf(&page, &leaf);
         uint64_t at = PagePosition(*f_, 1, page);
         CloseKeyedFile(f_);
         // The last byte of entry 1's key field, past its key.
         Bytes("T.IX")[at + kPageHeadSize + 8 + 20] = 0x5A;
         OpenKeyedFile(f_, "T");
         LockFile(f_);
         const IndexEntry& last = leaf.entries[leaf.count];
         RemoveKey(f_, 1, last.ref,
                   std::string(reinterpret_cast<const char*>(last.key) + 1, last.key[0]));
       }},
  };
  for (const Case& c : cases) {
    LockFile(f_);
    c.change();
    UnlockFile(f_);
    ASSERT_TRUE(EngineOk()) << c.what << ": " << EngineError();
    int checked = 0;
    int32_t used = GetI32(Bytes("T.IX").data() + 8);
    for (int32_t p = 1; p <= used; ++p) {
      const PageBuffer* b = Engine().cache.Find(f_, 1, p);
      if (!b || b->dirty) continue;
      std::vector<uint8_t> packed(static_cast<size_t>(PackedPageBytes(b->image().count, 20)));
      PackPage(b->image(), 20, packed.data());
      const uint8_t* on_file = Bytes("T.IX").data() + PagePosition(*f_, 1, p);
      EXPECT_TRUE(std::equal(packed.begin(), packed.end(), on_file))
          << c.what << ": page " << p << " is not as written whole";
      ++checked;
    }
    EXPECT_GT(checked, 0) << c.what;
  }
  EXPECT_TRUE(Sound("T"));
}

}  // namespace
}  // namespace stockhand
