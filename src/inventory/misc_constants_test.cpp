/*
 * Checks the record layout, the class count and the file functions of the settings. The layout
 * tests rest on one sample held in two forms, a struct and a byte vector built by hand, so encoder
 * and decoder are each compared with an independent picture and not just with each other. The file
 * tests reuse that pair in a fresh temporary directory, and look at the directory as well as at
 * the result, since a failed or finished save must leave nothing extra behind.
 */
#include "inventory/misc_constants.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "inventory/test_support.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

using namespace stockhand::testing;

namespace fs = std::filesystem;

MiscConstants SampleMisc() {
  MiscConstants m;
  // Empty names between filled ones show that every name keeps its own slot, and the last one
  // fills all 20 characters, the limit of a class name.
  m.ClassName = {"BRAKES", "FILTERS", "", "", "", "LIGHTS", "", "12345678901234567890"};
  m.CompanyName = "ACME AUTO PARTS";
  m.CompanyAddress = {"12 MAIN ST", "", "UNIT 4"};
  m.CompanyCity = "SPRINGFIELD";
  m.CompanyState = "IL";
  m.CompanyZip = "62701-0001";
  m.CompanyPhone = "(217) 555-0100";
  m.NotesLine = {"THANK YOU", "", std::string(60, 'N')};
  m.PaperWidth = 80;
  // Ten different bytes, so that a shifted or reversed copy of the rate shows up. They serve as a
  // pattern and not as a number to calculate with.
  for (int i = 0; i < kDecimalBytes; ++i) m.SalesTaxRate.bytes[i] = static_cast<uint8_t>(0xA0 + i);
  return m;
}

// SampleMisc written out from the layout table.
std::vector<uint8_t> SampleMiscBytes() {
  // The offsets are written as plain numbers and not taken from the constants in the code under
  // test, so a wrong constant there cannot hide itself.
  std::vector<uint8_t> b(830, 0);
  PutText(b, 0, "BRAKES");
  PutText(b, 21, "FILTERS");
  // The sixth class name: 5 * 21 = 105.
  PutText(b, 105, "LIGHTS");
  PutText(b, 147, "12345678901234567890");
  PutText(b, 168, "ACME AUTO PARTS");
  PutText(b, 199, "12 MAIN ST");
  // The third address line, 199 + 2 * 31 = 261; the empty second one at 230 stays zero.
  PutText(b, 261, "UNIT 4");
  PutText(b, 292, "SPRINGFIELD");
  PutText(b, 313, "IL");
  PutText(b, 316, "62701-0001");
  PutText(b, 332, "(217) 555-0100");
  PutText(b, 380, "THANK YOU");
  // The third notes line, 380 + 2 * 61 = 502, filled to its 60 characters.
  PutText(b, 502, std::string(60, 'N'));
  b[819] = 80;
  for (int i = 0; i < 10; ++i) b[820 + i] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

void ExpectSameMisc(const MiscConstants& a, const MiscConstants& b) {
  // Comparing the encoded records covers all fields at once, the rate included, but strings that
  // differ only beyond their capacity would count as equal.
  MiscBytes x = EncodeMiscConstants(a), y = EncodeMiscConstants(b);
  EXPECT_TRUE(x == y);
}

TEST(MiscConstantsLayout, EncodesEveryFieldAtItsOffset) {
  MiscBytes got = EncodeMiscConstants(SampleMisc());
  std::vector<uint8_t> want = SampleMiscBytes();
  // Compared byte by byte so that a failure names the offset, which leads straight to the field in
  // the layout table.
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "offset " << i;
}

TEST(MiscConstantsLayout, DecodesHandBuiltBytes) {
  std::vector<uint8_t> bytes = SampleMiscBytes();
  MiscConstants m = DecodeMiscConstants(bytes.data());
  MiscConstants want = SampleMisc();
  EXPECT_EQ(m.ClassName, want.ClassName);
  EXPECT_EQ(m.CompanyName, want.CompanyName);
  EXPECT_EQ(m.CompanyAddress, want.CompanyAddress);
  EXPECT_EQ(m.CompanyCity, want.CompanyCity);
  EXPECT_EQ(m.CompanyState, want.CompanyState);
  EXPECT_EQ(m.CompanyZip, want.CompanyZip);
  EXPECT_EQ(m.CompanyPhone, want.CompanyPhone);
  EXPECT_EQ(m.NotesLine, want.NotesLine);
  EXPECT_EQ(m.PaperWidth, 80);
  EXPECT_TRUE(DecimalSameBytes(m.SalesTaxRate, want.SalesTaxRate));
}

TEST(MiscConstantsLayout, ListedClassesStopAtTheFirstEmptyName) {
  struct Case {
    std::array<std::string, 8> names;
    int listed;
  } cases[] = {
      {{"A", "B", "C", "", "", "F", "", ""}, 3},
      {{"", "", "", "", "", "", "", ""}, 1},
      {{"", "B", "", "", "", "", "", ""}, 2},
      {{"A", "B", "C", "D", "E", "F", "G", "H"}, 8},
  };
  // The cases cover a filled name after a gap, which is not counted, an empty first name, which
  // still counts as one class, and a full list, where the loop must stop at the end of the array.
  for (const Case& c : cases) {
    MiscConstants m;
    m.ClassName = c.names;
    EXPECT_EQ(ListedClassCount(m), c.listed);
  }
}

TEST(MiscFile, ReadsTheFirstRecordOfAFileOfAtLeast830Bytes) {
  TestDir dir;
  // Exactly one record, one byte too many, and room for a whole second record; the filler 0x55
  // would show in the result if the wrong part were read.
  for (size_t extra : {0u, 1u, 830u}) {
    std::vector<uint8_t> bytes = SampleMiscBytes();
    bytes.resize(830 + extra, 0x55);
    WriteBytes(dir.Path(kMiscFileName), bytes);
    MiscConstants m;
    ASSERT_EQ(ReadMiscFile(dir.Path(kMiscFileName), m), MiscReadResult::kOk) << extra;
    ExpectSameMisc(m, SampleMisc());
  }
}

TEST(MiscFile, ShortOrUnreadableFilesGiveZeroSettingsAndStayUntouched) {
  struct Case {
    const char* what;
    int size;  // -1: no file; -2: a directory of that name
    MiscReadResult want;
  } cases[] = {
      {"829 bytes", 829, MiscReadResult::kCorrupt},
      {"empty", 0, MiscReadResult::kCorrupt},
      {"missing", -1, MiscReadResult::kCannotOpen},
      {"directory", -2, MiscReadResult::kCorrupt},
  };
  for (const Case& c : cases) {
    TestDir dir;
    std::string path = dir.Path(kMiscFileName);
    std::vector<uint8_t> bytes = SampleMiscBytes();
    if (c.size >= 0) {
      bytes.resize(static_cast<size_t>(c.size));
      WriteBytes(path, bytes);
    } else if (c.size == -2) {
      // A directory can be opened read-only but not read, so the failure comes from read and gives
      // kCorrupt, not kCannotOpen.
      fs::create_directory(path);
    }
    // Filled beforehand, so that the zero settings expected afterwards must come from
    // ReadMiscFile.
    MiscConstants m = SampleMisc();
    EXPECT_EQ(ReadMiscFile(path, m), c.want) << c.what;
    ExpectSameMisc(m, MiscConstants{});
    if (c.size >= 0) {
      EXPECT_EQ(ReadBytes(path), bytes) << c.what;
    }
    // Reading a missing file must not create it.
    if (c.size == -1) {
      EXPECT_FALSE(fs::exists(path)) << c.what;
    }
  }
}

TEST(MiscFile, WriteReplacesTheFileWith830BytesAndLeavesNoTemporary) {
  TestDir dir;
  std::string path = dir.Path(kMiscFileName);
  // With an old file longer than the record, a save that wrote over it in place would leave 1170
  // old bytes at the end.
  WriteBytes(path, std::vector<uint8_t>(2000, 0x77));  // an old, longer file
  ASSERT_EQ(WriteMiscFile(path, SampleMisc()), MiscWriteResult::kOk);
  EXPECT_EQ(ReadBytes(path), SampleMiscBytes());
  // The distance between the iterators is the number of entries in the directory: the settings
  // file alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);

  MiscConstants back;
  ASSERT_EQ(ReadMiscFile(path, back), MiscReadResult::kOk);
  ExpectSameMisc(back, SampleMisc());
}

TEST(MiscFile, ReplacedFileKeepsItsPermissions) {
  // None of these modes equals the 0644 that WriteMiscFile passes along, so a file that merely got
  // that mode would fail each round.
  for (mode_t mode : {0660, 0600, 0666}) {
    TestDir dir;
    std::string path = dir.Path(kMiscFileName);
    WriteBytes(path, std::vector<uint8_t>(830, 0));
    // Set with chmod because the mode given when a file is created is cut down by the process's
    // umask.
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    ASSERT_EQ(WriteMiscFile(path, SampleMisc()), MiscWriteResult::kOk);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_EQ(ReadBytes(path), SampleMiscBytes());
  }
}

TEST(MiscFile, FailedWritesKeepTheOldFile) {
  TestDir dir;
  std::string path = dir.Path(kMiscFileName);
  std::vector<uint8_t> old = SampleMiscBytes();
  old[0] = 1;
  WriteBytes(path, old);

  // No directory to create the file in.
  EXPECT_EQ(WriteMiscFile(dir.Path("gone/CLASS.KVX"), SampleMisc()),
            MiscWriteResult::kCannotCreate);

  // The rename cannot replace what is there: the old entry stays, the new file is removed.
  std::string blocked = dir.Path("BLOCKED.KVX");
  // A directory that is not empty cannot be replaced by renaming a file over it, so the save gets
  // as far as the rename and fails there.
  fs::create_directory(blocked);
  WriteBytes(blocked + "/keep", {1, 2, 3});
  EXPECT_EQ(WriteMiscFile(blocked, SampleMisc()), MiscWriteResult::kWriteFailed);
  EXPECT_TRUE(fs::is_directory(blocked));
  // Two entries: the settings file and the blocked directory.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "a temporary file was left";
}

// Whatever was planted where the settings used to be written first (a link to another file, a
// directory) neither receives the settings nor stops the save, and CLASS.KVX stays a file.
TEST(MiscFile, ThingsPlantedAtTheOldTemporaryNameAreNotFollowed) {
  TestDir dir;
  const std::string path = dir.Path(kMiscFileName);
  const std::string victim = dir.Path("VICTIM");
  WriteBytes(victim, {'k', 'e', 'e', 'p'});
  // If the save wrote through this link, the text in VICTIM would be overwritten.
  ASSERT_EQ(symlink(victim.c_str(), (path + ".new").c_str()), 0);
  ASSERT_EQ(WriteMiscFile(path, SampleMisc()), MiscWriteResult::kOk);
  EXPECT_EQ(ReadBytes(victim), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
  // is_symlink looks at the entry itself, so this also rules out that the link was renamed into
  // place.
  EXPECT_FALSE(fs::is_symlink(path));
  EXPECT_EQ(ReadBytes(path), SampleMiscBytes());
  // Removes the link and not the file it points to, which frees the name for the directory of the
  // second round.
  fs::remove(path + ".new");
  fs::create_directory(path + ".new");
  EXPECT_EQ(WriteMiscFile(path, SampleMisc()), MiscWriteResult::kOk);
}

}  // namespace
}  // namespace stockhand
