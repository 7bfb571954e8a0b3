// Delete Parts on a headless screen over real PARTS and REORDER files and a real Deleted.dat.
#include "parts/delete_part.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "inventory/test_support.h"
#include "parts/engine_seams.h"
#include "parts/maintenance_fixture.h"

namespace stockhand {
namespace {

using testing::LockSeam;
using testing::ReadBytes;
using testing::WriteBytes;

constexpr char kDeletedNotice[] = "**  >> Data Record DELETED  <<  **";

// Tests queue all their keys first and then call DeleteParts, which consumes them; a key too few
// or too many shows how far the function got.
class DeleteTest : public testing::MaintenanceFixture, public ::testing::Test {
 protected:
  // The seam's settings are static, so installing it here also clears a refusal or hook left by an
  // earlier test.
  DeleteTest() { LockSeam::Install(shell_); }
  // A part on the reorder list, with its REORDER entry; returns its bytes as on file.
  PartBytes AddListedPart(const std::string& number, const std::string& description,
                          int32_t& ref) {
    ref = AddPart(number, description, 2, 5);
    ReorderRecord entry;
    entry.PartNumber = MakeKey(number, kPartNumberKeyWidth);
    entry.Description = description;
    entry.DateFlagged = today_;
    entry.ReorderQuantity = 5;
    EXPECT_EQ(store_.AddReorderEntry(entry), StoreResult::kOk);
    PartRecord p = PartAt(ref);
    p.OnReorderList = true;
    EXPECT_EQ(store_.RewritePart(ref, p), StoreResult::kOk);
    // Read back after the rewrite, so the bytes include the reorder flag and match what a deletion
    // should append.
    PartBytes bytes{};
    EXPECT_TRUE(store_.ReadPart(ref, p, &bytes, false));
    return bytes;
  }
  std::vector<uint8_t> Erased() { return ReadBytes(dir_.Path("Deleted.dat")); }
  // End finishes the form and the option character answers the prompt after it.
  void DeleteNumber(const char* number, char option) {
    Keys(number);
    End();
    Key(CharKey(static_cast<uint8_t>(option)));
  }
};

TEST_F(DeleteTest, TheKeysTheRecordAndTheReorderEntryGoAndTheCopyIsAppended) {
  const std::vector<uint8_t> earlier(kPartRecordSize, 0x41);  // one copy already there
  WriteBytes(dir_.Path("Deleted.dat"), earlier);
  int32_t ref = 0;
  const PartBytes as_it_was = AddListedPart("1-DEL", "DOOMED", ref);
  AddPart("1-STAY", "DOOMED", 1);  // same description, other part
  // Typed in lower case on purpose: the look-up must find 1-DEL.
  DeleteNumber("1-del", 'E');
  DeleteParts(m_);
  EXPECT_TRUE(Showed(kDeletedNotice));
  int32_t found = 0;
  EXPECT_FALSE(store_.FindPart("1-DEL", found, false));
  EXPECT_EQ(EntryCount(files_.parts, kPartNumberKey), 1);
  EXPECT_EQ(EntryCount(files_.parts, kDescriptionKey), 1);
  // Both parts share this description, so the one key left must be that of 1-STAY; removing a key
  // by description alone could take the wrong one.
  EXPECT_NE(ByDescription("DOOMED"), ref);
  EXPECT_FALSE(OnReorderFile("1-DEL"));
  EXPECT_EQ(ReorderEntries(), 0);
  PartRecord freed;
  ASSERT_TRUE(store_.ReadPart(ref, freed, nullptr, false));
  EXPECT_NE(freed.FreeLink, 0u);  // the slot is on the free chain
  const std::vector<uint8_t> erased = Erased();
  // Two records of 236 bytes make 472: the earlier copy stays in front and the new one starts at
  // byte 236.
  ASSERT_EQ(erased.size(), 2u * kPartRecordSize);
  EXPECT_TRUE(std::equal(earlier.begin(), earlier.end(), erased.begin()));
  EXPECT_TRUE(std::equal(as_it_was.begin(), as_it_was.end(), erased.begin() + kPartRecordSize));
  // The notice is 34 characters wide, and DeleteParts blanks the row after the delay.
  EXPECT_EQ(Text(kOptionsRow, 1, 34), std::string(34, ' '));  // the notice went again
}

TEST_F(DeleteTest, TheOptionsDeleteKeepOrLeave) {
  struct Case {
    const char* keys;  // after the form
    bool deleted;
  };
  // After "M" and "C" the form comes back, so an Esc is queued to leave it; "E" ends by itself,
  // and the last Esc answers the prompt.
  const Case cases[] = {{"M\x1b", true}, {"E", true}, {"C\x1b", false}, {"\x1b", false}};
  for (const Case& c : cases) {
    int32_t ref = 0;
    PartRecord p;
    // The first two cases delete the part, so it is added again for the second and third; the
    // fourth finds the one that "C" kept, and adding it again would make a duplicate.
    if (!Find("1-OPT", p)) ref = AddPart("1-OPT", "OPTION", 1);
    Keys("1-OPT");
    End();
    Keys(c.keys);
    DeleteParts(m_);
    EXPECT_EQ(!Find("1-OPT", p), c.deleted) << c.keys;
    // No keys left shows that each option led to just the screens its keys were meant for.
    EXPECT_EQ(backend_.keys_left(), 0u) << c.keys;
    (void)ref;
  }
  EXPECT_EQ(Erased().size(), 2u * kPartRecordSize);  // one copy per deletion
}

TEST_F(DeleteTest, ANumberNotOnFileKeepsTheCursorOnIt) {
  AddPart("1-HERE", "PRESENT", 1);
  Keys("1-GONE");
  End();
  Key(CharKey(CtrlKey('Y')));
  // Typed into the same form: deleting 1-HERE shows that the refused number did not end it.
  DeleteNumber("1-HERE", 'E');
  DeleteParts(m_);
  EXPECT_TRUE(
      Showed("Sorry, that part is not on file. (Browse not available in delete). Try again"));
  PartRecord p;
  EXPECT_FALSE(Find("1-HERE", p));
}

TEST_F(DeleteTest, EscOnTheFormLeavesWithNothingDeleted) {
  AddPart("1-HERE", "PRESENT", 1);
  Keys("1-HERE");
  Key(CharKey(kKeyEsc));
  DeleteParts(m_);
  PartRecord p;
  EXPECT_TRUE(Find("1-HERE", p));
  // The append creates this file when it is missing, so its absence proves that no deletion got
  // that far.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Deleted.dat")));
}

TEST_F(DeleteTest, AnErasedItemsFileOfOtherCaseIsTheOneAppendedTo) {
  // An empty file under another spelling, so one deletion must leave exactly 236 bytes in it. The
  // last check needs a file system that tells upper from lower case.
  WriteBytes(dir_.Path("Deleted.Dat"), {});
  AddPart("1-DEL", "DOOMED", 1);
  DeleteNumber("1-DEL", 'E');
  DeleteParts(m_);
  EXPECT_EQ(ReadBytes(dir_.Path("Deleted.Dat")).size(), size_t{kPartRecordSize});
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Deleted.dat")));
}

TEST_F(DeleteTest, ACopyThatCannotBeWrittenDeletesNothing) {
  // Opening a directory for writing fails with EISDIR, whose text appears in the message expected
  // below.
  std::filesystem::create_directory(dir_.Path("Deleted.dat"));  // no file can be written there
  int32_t ref = 0;
  AddListedPart("1-DEL", "DOOMED", ref);
  DeleteNumber("1-DEL", 'E');
  // Acknowledges the error message; the function then ends because the option was "E".
  Key(CharKey(' '));
  DeleteParts(m_);
  EXPECT_TRUE(Showed("Unable to write Deleted.dat: Is a directory. The part was not deleted. "));
  EXPECT_FALSE(Showed(kDeletedNotice));
  PartRecord p;
  ASSERT_TRUE(Find("1-DEL", p));
  // The append comes before RemovePart, so its failure must leave both keys and the REORDER entry
  // in place.
  EXPECT_EQ(ByDescription("DOOMED"), ref);
  EXPECT_TRUE(OnReorderFile("1-DEL"));
}

TEST_F(DeleteTest, ARecordChangedSinceItWasShownIsNotDeleted) {
  const int32_t ref = AddPart("1-DEL", "DOOMED", 4);
  LockSeam::on = files_.parts;
  // The form has already loaded the part with quantity 4 when this runs. It writes 3 just after
  // the PARTS lock is taken and before the record is read again, so the byte comparison must fail.
  LockSeam::then = [this, ref] {
    PartRecord sold = PartAt(ref);
    sold.QuantityAvailable = 3;
    const PartBytes bytes = EncodePartRecord(sold);
    RewriteRecord(files_.parts, ref, bytes.data(), bytes.size());
  };
  DeleteNumber("1-DEL", 'E');
  Key(CharKey(' '));
  DeleteParts(m_);
  EXPECT_TRUE(Showed("ERROR, this record has been modified by another station. Try again "));
  PartRecord p;
  ASSERT_TRUE(Find("1-DEL", p));
  // The other station's 3 must survive: the refusal writes nothing back.
  EXPECT_EQ(p.QuantityAvailable, 3);
  // The comparison comes before the append, so a refused deletion leaves no copy either.
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Deleted.dat")));
}

TEST_F(DeleteTest, RefusedLocksEndTheFunctionWithNothingDeleted) {
  struct Case {
    // A pointer to member, because the table names a file of the fixture's files_ without holding
    // the handle itself.
    KeyedFile* InventoryFiles::*file;
    const char* message;
  };
  const Case cases[] = {
      {&InventoryFiles::parts, "Unable to unlock Inventory file for deletion, call KVX!! 4409-99 "},
      {&InventoryFiles::reorder, "Unable to unlock Reorder file for deletion, call KVX!! 4459-99 "}};
  AddPart("1-DEL", "DOOMED", 4);
  for (const Case& c : cases) {
    // In the second case PARTS is locked and only REORDER is refused, which reaches the second
    // lock's message.
    LockSeam::refuse = files_.*c.file;
    DeleteNumber("1-DEL", 'M');  // would show another form, but the function ends
    Key(CharKey(' '));           // the lock's own message
    Key(CharKey(' '));           // the function's
    DeleteParts(m_);
    EXPECT_TRUE(Showed(c.message));
    PartRecord p;
    EXPECT_TRUE(Find("1-DEL", p));
    // The option and both acknowledgements are used up, so the function stopped after the second
    // message.
    EXPECT_EQ(backend_.keys_left(), 0u);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.Path("Deleted.dat")));
}

}  // namespace
}  // namespace stockhand
