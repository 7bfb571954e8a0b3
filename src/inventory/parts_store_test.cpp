// The parts layer over real PARTS and REORDER files in a temporary directory.
#include "inventory/parts_store.h"

#include <gtest/gtest.h>

#include "isam/engine.h"
#include "isam/status.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

// The number is padded to the 20-character key width here, so "1-AB" is stored with 16 trailing
// blanks and PartNumber can serve as the key itself.
PartRecord Part(std::string number, std::string description, int16_t quantity) {
  PartRecord p;
  p.PartNumber = MakeKey(number, kPartNumberKeyWidth);
  p.Description = std::move(description);
  p.QuantityAvailable = quantity;
  return p;
}

class PartsStoreTest : public ShellFixture, public ::testing::Test {
 protected:
  // ResetEngineForTest comes first, so a test does not build on engine state left by the one
  // before it.
  PartsStoreTest() : store(shell_, files) {
    ResetEngineForTest();
    EngineStartWithBudget(64 * kPageBufferBytes);
    // In the key table the flag says whether duplicates are allowed: part numbers are unique,
    // while several parts may share a description.
    CreateKeyedFile(files.parts, dir.Path("PARTS"), kPartRecordSize, 2,
                    MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
    EXPECT_TRUE(EngineOk());
    CreateKeyedFile(files.reorder, dir.Path("REORDER"), kReorderRecordSize, 1,
                    MakeKeyTable({{kPartNumberKeyWidth, false}}));
    EXPECT_TRUE(EngineOk());
  }
  // A destructor's body runs before the members are destroyed, so the engine is reset while dir
  // still exists.
  ~PartsStoreTest() override { ResetEngineForTest(); }

  int32_t Added(const PartRecord& p) {
    int32_t ref = 0;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(store.AddPart(p, ref), StoreResult::kOk);
    return ref;
  }

  // Members are constructed in this order, and files has to exist before it is passed to store's
  // constructor.
  TestDir dir;
  InventoryFiles files;
  PartsStore store;
};

TEST_F(PartsStoreTest, AddedPartIsFoundByNumberAndReadBack) {
  const int32_t ref = Added(Part("1-AB", "OIL FILTER", 7));
  EXPECT_FALSE(IsWriteLocked(files.parts));  // the lock went with the change
  int32_t found = 0;
  ASSERT_TRUE(store.FindPart("1-AB", found));
  EXPECT_EQ(found, ref);
  PartRecord back;
  PartBytes bytes{};
  ASSERT_TRUE(store.ReadPart(ref, back, &bytes));
  EXPECT_EQ(back.Description, "OIL FILTER");
  EXPECT_EQ(back.QuantityAvailable, 7);
  // Encoding the decoded record must give back the stored bytes exactly, since
  // RewritePartIfUnchanged depends on comparing such bytes.
  EXPECT_EQ(bytes, EncodePartRecord(back));
  EXPECT_EQ(EntryCount(files.parts, kDescriptionKey), 1);
  EXPECT_FALSE(store.FindPart("1-XY", found));
  EXPECT_EQ(ErrorClass(), 1);
}

TEST_F(PartsStoreTest, ASecondPartOfTheSameNumberIsRefusedAndLeavesNoTrace) {
  Added(Part("1-AB", "OIL FILTER", 7));
  int32_t ref = 0;
  EXPECT_EQ(store.AddPart(Part("1-AB", "OTHER", 1), ref), StoreResult::kDuplicate);
  EXPECT_EQ(EntryCount(files.parts, kPartNumberKey), 1);
  // The description index accepts duplicates and "OTHER" is a new text, so an entry left behind by
  // the refused part would make this count 2.
  EXPECT_EQ(EntryCount(files.parts, kDescriptionKey), 1);
  // The slot of the refused record went back on the free chain: the next part takes it.
  const int32_t slots = RecordSlotCount(files.parts);
  Added(Part("1-CD", "BELT", 2));
  EXPECT_EQ(RecordSlotCount(files.parts), slots);
}

TEST_F(PartsStoreTest, RemovePartTakesBothKeysTheRecordAndTheReorderEntry) {
  PartRecord p = Part("2-X1", "WIPER", 0);
  const int32_t ref = Added(p);
  ReorderRecord entry;
  // p.PartNumber is already blank-padded, so the entry carries the same 20 characters that
  // RemovePart must find in REORDER.
  entry.PartNumber = p.PartNumber;
  entry.Description = p.Description;
  ASSERT_EQ(store.AddReorderEntry(entry), StoreResult::kOk);
  EXPECT_EQ(store.AddReorderEntry(entry), StoreResult::kDuplicate);
  EXPECT_EQ(EntryCount(files.reorder, kReorderKey), 1);
  ASSERT_EQ(store.RemovePart(ref, p), StoreResult::kOk);
  EXPECT_EQ(EntryCount(files.parts, kPartNumberKey), 0);
  EXPECT_EQ(EntryCount(files.parts, kDescriptionKey), 0);
  EXPECT_EQ(EntryCount(files.reorder, kReorderKey), 0);
  int32_t found = 0;
  EXPECT_FALSE(store.FindReorderEntry(p.PartNumber, found));
  // Removing an entry that is not there is no failure.
  EXPECT_EQ(store.RemoveReorderEntry(p.PartNumber), StoreResult::kOk);
}

TEST_F(PartsStoreTest, RewriteIfUnchangedRefusesARecordChangedSinceItWasLoaded) {
  PartRecord p = Part("3-Q", "PUMP", 10);
  const int32_t ref = Added(p);
  PartRecord shown;
  PartBytes loaded{};
  ASSERT_TRUE(store.ReadPart(ref, shown, &loaded));
  PartRecord sold = shown;
  sold.QuantityAvailable = 9;  // another sale meanwhile
  ASSERT_EQ(store.RewritePart(ref, sold), StoreResult::kOk);
  PartRecord edited = shown;
  edited.Location = "BIN 4";
  // The file now holds quantity 9 and loaded still says 10, so the rewrite is refused. Had it gone
  // through, edited, which was copied from shown, would have put the sold unit back in stock.
  EXPECT_EQ(store.RewritePartIfUnchanged(ref, loaded, edited), StoreResult::kChanged);
  PartRecord now;
  ASSERT_TRUE(store.ReadPart(ref, now));
  EXPECT_EQ(now.QuantityAvailable, 9);
  EXPECT_EQ(now.Location, "");
  // The check concerns the expected bytes only. With the current ones it passes, although edited
  // still carries quantity 10, so a caller has to rebuild its edit from the fresh record.
  PartBytes current = EncodePartRecord(now);
  EXPECT_EQ(store.RewritePartIfUnchanged(ref, current, edited), StoreResult::kOk);
}

TEST_F(PartsStoreTest, ARefusedLockChangesNothingAndIsReportedOnce) {
  const int32_t ref = Added(Part("4-L", "LAMP", 5));
  // The lock call does nothing and the error call reports a refusal each time, so no retry can
  // succeed.
  shell_.engine.lock_file = [](KeyedFile*) {};
  shell_.engine.engine_error = [] { return int16_t{kIsamLockRefused}; };
  h_.Press(CharKey(' '));  // acknowledges the lock message
  PartRecord changed = Part("4-L", "LAMP", 1);
  EXPECT_EQ(store.RewritePart(ref, changed), StoreResult::kLockRefused);
  // The real engine calls must be back before the record is read to see what is stored.
  shell_.engine = DefaultEngineCalls();
  PartRecord now;
  ASSERT_TRUE(store.ReadPart(ref, now));
  EXPECT_EQ(now.QuantityAvailable, 5);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

TEST_F(PartsStoreTest, AFileOfAnotherRecordLengthIsRefusedNotOverrun) {
  KeyedFile* other = nullptr;
  CreateKeyedFile(other, dir.Path("OTHER"), 300, 1, MakeKeyTable({{20, false}}));
  ASSERT_TRUE(EngineOk());
  InventoryFiles wrong{other, files.reorder};
  PartsStore odd(shell_, wrong);
  PartRecord p;
  EXPECT_FALSE(odd.ReadPart(0, p, nullptr, false));
  // The file has no records, so false alone could also mean a missing one; the error code shows
  // that the 300-byte record length was the reason.
  EXPECT_EQ(EngineError(), kIsamDamaged);
  CloseKeyedFile(other);
}

}  // namespace
}  // namespace stockhand
