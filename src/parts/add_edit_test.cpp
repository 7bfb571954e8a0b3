// Add or Edit Parts on a headless screen over real PARTS and REORDER files.
#include "parts/add_edit.h"

#include <gtest/gtest.h>

#include "parts/engine_seams.h"
#include "parts/maintenance_fixture.h"

namespace stockhand {
namespace {

using testing::LockSeam;

constexpr char kUpdateFailed[] = "Unable to update Inventory file correctly, CALL KVX ASAP!! ";

class AddEditTest : public testing::MaintenanceFixture, public ::testing::Test {
 protected:
  AddEditTest() { LockSeam::Install(shell_); }
  // Types a new part's fields after its number: location, description, quantity, reorder level
  // and stock-alert threshold (each replaced whole).
  void TypeNewPart(const char* number, const char* location, const char* description,
                   const char* quantity) {
    Keys(number);
    Keys("\r");
    Keys(location);
    Keys("\r");
    Keys(description);
    Keys("\r");
    ClearField();
    Keys(quantity);
    End();
  }
};

TEST_F(AddEditTest, ANewNumberIsANewEntrySavedWithBothKeysAndItsFirstHistorySlot) {
  Keys("1-ab 12\r");  // lower case and a blank: looked up as 1-AB12
  End();              // finish at once to see the new entry's form
  Key(CharKey('C'));  // drop it
  TypeNewPart("1-ab 12", "BIN 4", "widget", "5");
  Key(CharKey('E'));
  AddEditParts(m_);
  EXPECT_TRUE(Showed("OPTIONS- Push: \"M\"=More Parts, \"C\"=Cancel This Part, \"E\"=Exit"));
  EXPECT_EQ(Text(19, 1, 15), "   NEW ENTRY   ");
  EXPECT_EQ(Attr(19, 1), 0xF0);
  EXPECT_EQ(Text(8, 20, 6), "    -1");  // reorder level
  EXPECT_EQ(Text(8, 50, 6), "    -1");  // stock-alert threshold
  PartRecord p;
  ASSERT_TRUE(Find("1-AB12", p));
  EXPECT_EQ(p.PartNumber, MakeKey("1-AB12", 20));
  EXPECT_EQ(p.Location, "BIN 4");
  EXPECT_EQ(p.Description, "WIDGET");
  EXPECT_EQ(p.QuantityAvailable, 5);
  EXPECT_EQ(p.ReorderQuantity, -1);
  EXPECT_EQ(p.StockItemFlag, -1);
  EXPECT_EQ(p.HistorySlot, 1);
  EXPECT_EQ(p.HistoryDay[0], today_);
  EXPECT_EQ(p.HistoryDay[1], 0);
  EXPECT_EQ(p.HistorySold[0], 0);
  EXPECT_FALSE(p.OnReorderList);
  int32_t ref = 0;
  ASSERT_TRUE(store_.FindPart("1-AB12", ref, false));
  EXPECT_EQ(ByDescription("WIDGET"), ref);
  EXPECT_EQ(EntryCount(files_.parts, kPartNumberKey), 1);
  EXPECT_EQ(EntryCount(files_.parts, kDescriptionKey), 1);
  EXPECT_EQ(ReorderEntries(), 0);  // no entry before its first sale or edit
}

TEST_F(AddEditTest, TheOptionsSaveDropOrLeave) {
  struct Case {
    const char* option;  // after the form of 1-NEW
    bool saved;
    bool another_form;  // an empty form follows (left with Esc)
  };
  const Case cases[] = {{"M", true, true}, {"m", true, true}, {"E", true, false},
                        {"C", false, true}, {"\x1b", false, false}};
  for (const Case& c : cases) {
    ResetEngineForTest();
    TestDir dir;
    EngineStartWithBudget(64 * kPageBufferBytes);
    CreateKeyedFile(files_.parts, dir.Path("PARTS"), kPartRecordSize, 2,
                    MakeKeyTable({{kPartNumberKeyWidth, false}, {kDescriptionKeyWidth, true}}));
    CreateKeyedFile(files_.reorder, dir.Path("REORDER"), kReorderRecordSize, 1,
                    MakeKeyTable({{kPartNumberKeyWidth, false}}));
    TypeNewPart("1-NEW", "", "GASKET", "1");
    Keys(c.option);
    if (c.another_form) Esc();
    AddEditParts(m_);
    PartRecord p;
    EXPECT_EQ(Find("1-NEW", p), c.saved) << c.option;
    EXPECT_EQ(backend_.keys_left(), 0u) << c.option;
  }
}

TEST_F(AddEditTest, WrongKeysAtTheOptionsPromptAreRefusedAndAskedAgain) {
  TypeNewPart("1-NEW", "", "GASKET", "1");
  Ext(kScanUp);
  Key(CharKey('X'));
  Key(CharKey('E'));
  AddEditParts(m_);
  EXPECT_TRUE(
      Showed("You may not use arrow or function keys now. Enter E,M or C only. Try again"));
  EXPECT_TRUE(Showed("You must enter an M, E or C only. Please try again"));
  PartRecord p;
  EXPECT_TRUE(Find("1-NEW", p));
}

TEST_F(AddEditTest, EscOnTheFormDropsThePartAndEscOnAnEmptyFormLeaves) {
  AddPart("1-KEEP", "KEPT", 4);
  Keys("1-KEEP\r\r");
  ClearField();
  Keys("CHANGED");
  Esc();  // drops the edit; an empty form follows
  Esc();  // leaves
  AddEditParts(m_);
  PartRecord p;
  ASSERT_TRUE(Find("1-KEEP", p));
  EXPECT_EQ(p.Description, "KEPT");
  EXPECT_EQ(backend_.keys_left(), 0u);
}

TEST_F(AddEditTest, AnInvalidPrefixOrTooShortANumberKeepsTheCursorOnIt) {
  misc_.ClassName[0] = "FILTERS";
  Keys("AB\r");  // no prefix: the class pop-up
  Esc();         // left without a class
  Keys("1-\r");  // too short: no message, still on the number
  Keys("1-OK");
  End();
  Key(CharKey('E'));
  AddEditParts(m_);
  EXPECT_TRUE(Showed("Error, invalid part number (#1292)"));
  PartRecord p;
  EXPECT_TRUE(Find("1-OK", p));
  EXPECT_EQ(EntryCount(files_.parts, kPartNumberKey), 1);
}

TEST_F(AddEditTest, ANewNumberTypedOverALoadedPartCopiesItAndLeavesItAlone) {
  AddPart("1-OLD", "BRAKE PAD", 7, 2);
  Keys("1-OLD\r");
  Ext(kScanUp);  // back to the number
  ClearField();
  Keys("1-COPY");
  End();
  Key(CharKey('E'));
  AddEditParts(m_);
  PartRecord old_part, copy;
  ASSERT_TRUE(Find("1-OLD", old_part));
  ASSERT_TRUE(Find("1-COPY", copy));
  EXPECT_EQ(old_part.PartNumber, MakeKey("1-OLD", 20));
  EXPECT_EQ(copy.Description, "BRAKE PAD");
  EXPECT_EQ(copy.QuantityAvailable, 7);
  EXPECT_EQ(copy.ReorderQuantity, -1);  // a new entry starts without reordering
  EXPECT_EQ(EntryCount(files_.parts, kDescriptionKey), 2);
}

TEST_F(AddEditTest, ARenameMovesTheDescriptionKeyAndCrossingTheLevelSyncsReorder) {
  const int32_t ref = AddPart("1-AX", "OLD NAME", 10, 3);
  Keys("1-ax\r\r");  // to the description
  ClearField();
  Keys("new name\r");
  ClearField();
  Keys("2");  // quantity 2, at or below the level 3
  End();
  Key(CharKey('M'));
  Keys("1-AX\r\r\r");  // again, to the quantity
  ClearField();
  Keys("9");  // above the level: the entry goes
  End();
  Key(CharKey('M'));
  Esc();
  // Between the two edits: checked after the run from what each left on file.
  AddEditParts(m_);
  EXPECT_EQ(ByDescription("OLD NAME"), 0);
  EXPECT_EQ(ByDescription("NEW NAME"), ref);
  EXPECT_EQ(EntryCount(files_.parts, kDescriptionKey), 1);
  PartRecord p = PartAt(ref);
  EXPECT_EQ(p.QuantityAvailable, 9);
  EXPECT_FALSE(p.OnReorderList);
  EXPECT_FALSE(OnReorderFile("1-AX"));
  EXPECT_EQ(ReorderEntries(), 0);
}

TEST_F(AddEditTest, AnEditThatFallsToTheLevelAddsTheReorderEntry) {
  const int32_t ref = AddPart("1-AX", "FILTER", 10, 3);
  Keys("1-AX\r\r\r");
  ClearField();
  Keys("3");
  End();
  Key(CharKey('E'));
  AddEditParts(m_);
  EXPECT_TRUE(PartAt(ref).OnReorderList);
  ASSERT_TRUE(OnReorderFile("1-AX"));
  int32_t entry_ref = 0;
  ASSERT_TRUE(store_.FindReorderEntry(MakeKey("1-AX", 20), entry_ref, false));
  ReorderRecord entry;
  ASSERT_TRUE(store_.ReadReorderEntry(entry_ref, entry, false));
  EXPECT_EQ(entry.Description, "FILTER");
  EXPECT_EQ(entry.DateFlagged, today_);
  EXPECT_EQ(entry.ReorderQuantity, 3);
}

TEST_F(AddEditTest, ARecordChangedSinceItWasLoadedIsRefusedAndNothingIsWritten) {
  const int32_t ref = AddPart("1-AX", "FILTER", 10, 3);
  // A sale lands on file after the part was loaded, just as the edit takes the lock.
  LockSeam::on = files_.parts;
  LockSeam::then = [this, ref] {
    PartRecord sold = PartAt(ref);
    sold.QuantityAvailable = 9;
    const PartBytes bytes = EncodePartRecord(sold);
    RewriteRecord(files_.parts, ref, bytes.data(), bytes.size());
  };
  Keys("1-AX\r\r");
  ClearField();
  Keys("RENAMED\r");
  ClearField();
  Keys("1");
  End();
  Key(CharKey('E'));
  Key(CharKey(' '));  // acknowledges the refusal
  AddEditParts(m_);
  EXPECT_TRUE(Showed("Another user has modified this record. Unable to cont. Try again "));
  PartRecord p = PartAt(ref);
  EXPECT_EQ(p.Description, "FILTER");
  EXPECT_EQ(p.QuantityAvailable, 9);  // the sale stands
  EXPECT_EQ(ByDescription("FILTER"), ref);
  EXPECT_EQ(ByDescription("RENAMED"), 0);
  EXPECT_EQ(ReorderEntries(), 0);
}

TEST_F(AddEditTest, ALockRefusedForAnEditEndsTheFunction) {
  const int32_t ref = AddPart("1-AX", "FILTER", 10, 3);
  LockSeam::refuse = files_.parts;
  Keys("1-AX\r\r");
  ClearField();
  Keys("RENAMED");
  End();
  Key(CharKey('M'));  // would show another form, but the function ends
  Key(CharKey(' '));  // the lock's own message
  Key(CharKey(' '));  // the function's
  AddEditParts(m_);
  EXPECT_TRUE(Showed("ERROR- the file has been locked by another user, ABORTING "));
  EXPECT_TRUE(Showed(kUpdateFailed));
  EXPECT_EQ(PartAt(ref).Description, "FILTER");
  EXPECT_EQ(backend_.keys_left(), 0u);
}

TEST_F(AddEditTest, ANewPartIsNeverInsertedWithoutTheLockAndTheRefusalIsTold) {
  LockSeam::refuse = files_.parts;
  TypeNewPart("1-NEW", "", "GASKET", "1");
  Key(CharKey('E'));
  Key(CharKey(' '));
  Key(CharKey(' '));
  AddEditParts(m_);
  EXPECT_TRUE(Showed(kUpdateFailed));
  EXPECT_EQ(RecordSlotCount(files_.parts), 1);  // not even a freed slot was taken
  EXPECT_EQ(EntryCount(files_.parts, kPartNumberKey), 0);
  EXPECT_EQ(EntryCount(files_.parts, kDescriptionKey), 0);
}

}  // namespace
}  // namespace stockhand
