// Byte-exact layouts: each expected file image is built by hand from the layout tables.
#include "isam/layout.h"

#include "base/bytes.h"
#include "isam/names.h"
#include "isam/test_support.h"

namespace stockhand {
namespace {

// Converting to unsigned first keeps the shifts well defined and yields two's complement: -6
// becomes FA FF FF FF. The bytes are built without the codec under test, so a wrong byte order
// there cannot cancel itself out here.
std::vector<uint8_t> Le32(int32_t v) {
  uint32_t u = static_cast<uint32_t>(v);
  return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}

void Append(std::vector<uint8_t>& out, const std::vector<uint8_t>& part) {
  out.insert(out.end(), part.begin(), part.end());
}

TEST(LayoutTest, DataHeaderMatchesTable) {
  DataHeader h{-1, 2, 300, 236, 2, 1};
  uint8_t bytes[kDataHeaderSize];
  EncodeDataHeader(h, bytes);
  std::vector<uint8_t> want;
  Append(want, Le32(-1));   // 0 first free
  Append(want, Le32(2));    // 4 free count
  Append(want, Le32(300));  // 8 slots used
  Append(want, Le32(236));  // 12 record length
  Append(want, Le32(2));    // 16 key count
  want.push_back(1);        // 20 update in progress
  // The table covers five 4-byte fields and one flag byte, 5 * 4 + 1 = 21. Whatever else
  // kDataHeaderSize reserves is left out of the comparison.
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 21), want);
  DataHeader back = DecodeDataHeader(bytes);
  EXPECT_EQ(back.slots_used, 300);
  EXPECT_EQ(back.first_free, -1);
  EXPECT_EQ(back.update_in_progress, 1);
}

TEST(LayoutTest, DataHeaderKeyCountIsTheSignedLowByte) {
  uint8_t bytes[kDataHeaderSize] = {};
  // The word is stored as 80 01 00 00. A decoder that read all four bytes would return 384, and
  // one that took the low byte as unsigned would return 128.
  PutU32(bytes + 16, 0x00000180);  // low byte 0x80 = -128
  EXPECT_EQ(DecodeDataHeader(bytes).key_count, -128);
}

TEST(LayoutTest, IndexHeaderMatchesTable) {
  IndexHeader h{7, 1, 12, 1804, 3, 1, 401};
  uint8_t bytes[kIndexHeaderSize];
  EncodeIndexHeader(h, bytes);
  std::vector<uint8_t> want;
  Append(want, Le32(7));     // 0 first free page
  Append(want, Le32(1));     // 4 freed pages
  Append(want, Le32(12));    // 8 pages used
  Append(want, Le32(1804));  // 12 page size
  Append(want, Le32(3));     // 16 root
  want.push_back(1);         // 20 duplicates
  want.push_back(0);         // 21 unspecified
  // The two single bytes before it put this field at 22, which is not a multiple of 4, so an
  // ordinary compiler-aligned struct would not match the file. The image ends at 22 + 4 = 26.
  Append(want, Le32(401));   // 22 entries
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 26), want);
  IndexHeader back = DecodeIndexHeader(bytes);
  EXPECT_EQ(back.entry_count, 401);
  EXPECT_EQ(back.root, 3);
}

TEST(LayoutTest, PageSizesAndKeyLengths) {
  // An entry takes 4 bytes of ref, 4 of child and k + 1 of key, and a page holds 62 entries after
  // a 6-byte head: (20 + 9) * 62 + 6 = 1804 and (30 + 9) * 62 + 6 = 2424.
  EXPECT_EQ(PageSizeFor(20), 1804);
  EXPECT_EQ(PageSizeFor(30), 2424);
  EXPECT_EQ(KeyLengthForPageSize(1804), 20);
  EXPECT_EQ(KeyLengthForPageSize(62 * 10 + 6), 1);
  // Zero is the answer for a size that fits no key length: 625 is one below the smallest page,
  // 1805 falls between two sizes, and 62 * 40 + 6 would need a key length of 31, one above the
  // longest.
  for (int32_t bad : {0, 625, 1805, 62 * 40 + 6, -1804}) EXPECT_EQ(KeyLengthForPageSize(bad), 0);
}

TEST(LayoutTest, PagePacksEntriesAtTheirOffsets) {
  PageImage page{};
  page.count = 2;
  // Entry 0 contributes only its child to the page; real entries, with ref and key, start at 1.
  page.entries[0].child = 9;
  page.entries[1] = IndexEntry{5, 11, {3, 'A', 'B', 'C'}};
  page.entries[2] = IndexEntry{-6, 12, {1, 'Z'}};
  const int k = 4;
  // 6 + 2 * 13 = 32 bytes. Only the entries in use are packed, not the full 62, and the vector
  // comparison below checks this length too.
  std::vector<uint8_t> out(static_cast<size_t>(PackedPageBytes(2, k)));
  PackPage(page, k, out.data());
  std::vector<uint8_t> want = {2, 0};   // 0 count
  Append(want, Le32(9));                // 2 child 0
  Append(want, Le32(5));                // 6 entry 1 ref
  Append(want, Le32(11));               // 10 entry 1 child
  Append(want, {3, 'A', 'B', 'C', 0});  // 14 entry 1 key (k + 1 bytes)
  Append(want, Le32(-6));               // 6 + 13: entry 2
  Append(want, Le32(12));
  Append(want, {1, 'Z', 0, 0, 0});
  EXPECT_EQ(out, want);
  PageImage back{};
  ASSERT_TRUE(UnpackPage(out.data(), k, &back));
  EXPECT_EQ(back.count, 2);
  EXPECT_EQ(back.entries[0].child, 9);
  EXPECT_EQ(back.entries[2].ref, -6);
  EXPECT_EQ(back.entries[1].key[3], 'C');
}

// Every key length and count, the image's key arrays holding stray bytes past each key field
// (they must not reach the page) and the packed page exactly as long as it is (an overrun shows
// under the sanitizers): each field at its offset, field by field.
TEST(LayoutTest, PackedPageHoldsEachFieldWhateverTheKeyLengthAndCount) {
  for (int k : {1, 4, 10, 11, 20, 21, 29, 30}) {
    for (int count : {1, 2, 3, 31, 62}) {
      PageImage page{};
      page.count = static_cast<uint16_t>(count);
      page.entries[0].child = 77;
      for (int i = 1; i <= count; ++i) {
        IndexEntry& e = page.entries[i];
        e.ref = 1000 + i;
        e.child = -i;
        // Lengths cycle through 1 to 7, capped at k: with k = 4, entry 5 would get 6 and is cut to
        // 4. The cap keeps every length byte valid for its page.
        e.key[0] = static_cast<uint8_t>(std::min(k, i % 7 + 1));
        for (int c = 1; c <= 30; ++c)
          e.key[c] = static_cast<uint8_t>(c <= k ? 'A' + (i + c) % 26 : 0xEE);
      }
      std::vector<uint8_t> out(static_cast<size_t>(PackedPageBytes(count, k)));
      PackPage(page, k, out.data());
      std::vector<uint8_t> want = {static_cast<uint8_t>(count), 0};
      Append(want, Le32(77));
      for (int i = 1; i <= count; ++i) {
        Append(want, Le32(1000 + i));
        Append(want, Le32(-i));
        // The whole key field is expected, k + 1 bytes, including letters beyond the length byte's
        // count. Packing must copy them as they stand rather than blank them.
        want.insert(want.end(), page.entries[i].key, page.entries[i].key + k + 1);
      }
      EXPECT_EQ(out, want) << "key length " << k << ", " << count << " entries";
    }
  }
}

TEST(LayoutTest, UnpackRefusesImpossiblePages) {
  std::vector<uint8_t> raw(static_cast<size_t>(PageSizeFor(4)), 0);
  PageImage page{};
  EXPECT_FALSE(UnpackPage(raw.data(), 4, &page));  // count 0
  PutU16(raw.data(), 63);
  EXPECT_FALSE(UnpackPage(raw.data(), 4, &page));  // count above 62
  // The count returns to a valid value first, so that the next refusal can only come from the key
  // length. Byte 14 is entry 1's length byte: 2 for the count, 4 for child 0, 4 for the ref, 4 for
  // the child.
  PutU16(raw.data(), 1);
  raw[14] = 5;  // key length byte above the key length 4
  EXPECT_FALSE(UnpackPage(raw.data(), 4, &page));
  // The limit is inclusive: a key may fill its whole field.
  raw[14] = 4;
  EXPECT_TRUE(UnpackPage(raw.data(), 4, &page));
}

TEST(NamesTest, NamesFollowTheNamingRule) {
  struct Case {
    const char* name;
    const char* dat;
    const char* ix;
    const char* dia;
  } cases[] = {
      {"PARTS", "PARTS.DAT", "PARTS.IX", "PARTS.DIA"},
      {"A:INV.OLD", "A:INV.DAT", "A:INV.IX", "A:INV.DIA"},
      {"PARTS;IDX", "PARTS.DAT", "IDX.IX", "PARTS.DIA"},
      {" RE ORDER ", "REORDER.DAT", "REORDER.IX", "REORDER.DIA"},
      {"..\\DATA\\PARTS", "..\\DATA\\PARTS.DAT", "..\\DATA\\PARTS.IX", "..\\DATA\\PARTS.DIA"},
      {"./data/PARTS", "./data/PARTS.DAT", "./data/PARTS.IX", "./data/PARTS.DIA"},
  };
  for (const Case& c : cases) {
    KeyedFileNames n = MakeKeyedFileNames(c.name);
    EXPECT_EQ(n.data, c.dat) << c.name;
    EXPECT_EQ(n.index, c.ix) << c.name;
    EXPECT_EQ(n.companion, c.dia) << c.name;
  }
  // 15 + 70 + 6 = 91 characters, so a cut at 64 would lose the end of the path and fail the
  // comparison.
  std::string deep = "/srv/stockhand/" + std::string(70, 'd') + "/PARTS";
  EXPECT_EQ(MakeKeyedFileNames(deep).data, deep + ".DAT");
}

class NewFileLayoutTest : public EngineTest {};

TEST_F(NewFileLayoutTest, NewPartsFileMatchesTheLayouts) {
  KeyedFile* f = MakeParts();
  // A row holds one page of each index side by side: 1804 for key length 20 plus 2424 for key
  // length 30.
  EXPECT_EQ(RowSize(f), 4228);
  CloseKeyedFile(f);
  ASSERT_TRUE(EngineOk());
  // N.DAT: slot 0 = header (-1, 0, 0, 236, 2, 0) then zeros up to 236 bytes.
  std::vector<uint8_t> dat;
  Append(dat, Le32(-1));
  Append(dat, Le32(0));
  Append(dat, Le32(0));
  Append(dat, Le32(236));
  Append(dat, Le32(2));
  dat.push_back(0);
  // The header occupies 21 bytes but takes a full record slot, so the first record can start at a
  // multiple of the record length.
  dat.resize(236, 0);
  EXPECT_EQ(Bytes("PARTS.DAT"), dat);
  // N.IX: row 0 of 4228 bytes, index 1 header at 0, index 2 header at 1804.
  std::vector<uint8_t> ix(4228, 0);
  // Writes the 26 header bytes of an empty index: no free page (-1), no pages used, root 0 and no
  // entries. The rest of the row keeps the zeros it was filled with.
  auto header = [&](size_t at, int32_t page_size, uint8_t dups) {
    std::vector<uint8_t> h;
    Append(h, Le32(-1));
    Append(h, Le32(0));
    Append(h, Le32(0));
    Append(h, Le32(page_size));
    Append(h, Le32(0));
    h.push_back(dups);
    h.push_back(0);
    Append(h, Le32(0));
    std::copy(h.begin(), h.end(), ix.begin() + static_cast<long>(at));
  };
  header(0, 1804, 0);
  header(1804, 2424, 1);
  EXPECT_EQ(Bytes("PARTS.IX"), ix);
  EXPECT_EQ(Bytes("PARTS.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
}

TEST_F(NewFileLayoutTest, FirstKeyMakesPageOneInRowOne) {
  KeyedFile* f = MakeParts();
  LockFile(f);
  InsertKey(f, 2, 7, "SMITH");
  UnlockFile(f);
  ASSERT_TRUE(EngineOk());
  // The file is still open here, so these bytes show what has reached it by the time UnlockFile
  // returns, without help from closing.
  const auto& ix = Bytes("PARTS.IX");
  // Row 0 holds the headers and row 1 the first pages. The file grows by a whole row, even though
  // only index 2 needs a page.
  ASSERT_EQ(ix.size(), 2u * 4228);
  const uint8_t* page = ix.data() + 4228 + 1804;  // page 1 of index 2
  EXPECT_EQ(GetU16(page), 1);
  // Child 0 and the entry's own child are both 0, meaning no page below: the root is also a leaf.
  EXPECT_EQ(GetI32(page + 2), 0);
  EXPECT_EQ(GetI32(page + 6), 7);
  EXPECT_EQ(GetI32(page + 10), 0);
  EXPECT_EQ(GetShortString(page + 14, 30), "SMITH");
  EXPECT_EQ(GetI32(ix.data() + 1804 + 16), 1);  // root of index 2
  EXPECT_EQ(GetI32(ix.data() + 1804 + 22), 1);  // entry count
  EXPECT_EQ(GetI32(ix.data() + 8), 0);          // index 1 still has no page
  CloseKeyedFile(f);
}

TEST_F(NewFileLayoutTest, ReorderRowSizeAndSixIndexesKeepAOneByteArea) {
  KeyedFile* f = nullptr;
  CreateKeyedFile(f, "REORDER", 60, 1, MakeKeyTable({{20, false}}));
  ASSERT_TRUE(EngineOk());
  EXPECT_EQ(RowSize(f), 1804);
  CloseKeyedFile(f);
  // The file above was closed first, so the same handle variable can be reused for the next one.
  CreateKeyedFile(f, "SIX", 60, 6, MakeKeyTable({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}}));
  ASSERT_TRUE(EngineOk());
  CloseKeyedFile(f);
  EXPECT_EQ(Bytes("SIX.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00}));
  CreateKeyedFile(f, "SEVEN", 60, 7,
                  MakeKeyTable({{1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}));
  ASSERT_TRUE(EngineOk());
  CloseKeyedFile(f);
  // Six indexes still give the four bytes that two do; the seventh adds one more zero byte.
  EXPECT_EQ(Bytes("SEVEN.DIA"), (std::vector<uint8_t>{0x00, 0xD0, 0x07, 0x00, 0x00}));
}

}  // namespace
}  // namespace stockhand
