/*
 * Checks loading and saving of the store settings against real files in test directories. A
 * scripted dialog records the messages as text, so a test can compare the whole conversation, and
 * silence is an empty list. Settings are mostly compared in encoded form, which covers the stored
 * bytes in one step.
 */
#include "inventory/misc_store.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "inventory/scripted_dialog.h"
#include "inventory/test_support.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;
using namespace stockhand::testing;

// Settings with three non-zero fields, so a load that leaves old values in place cannot pass for
// one that clears them.
MiscConstants Named() {
  MiscConstants m;
  m.ClassName[0] = "BRAKES";
  m.CompanyName = "ACME";
  m.PaperWidth = 80;
  return m;
}

TEST(LoadMiscConstants, MissingFileShowsThreeRedLinesAndTheNotFoundPrompt) {
  TestDir dir;
  ScriptedDialog d;
  MiscConstants m = Named();
  LoadMiscConstants(d, m, DataDirectory(dir.path()));
  EXPECT_EQ(d.said,
            (std::vector<std::string>{
                "line 0/12: The computer could not locate the File CLASS.KVX",
                "line 1/12: This may be normal if this is the first time you are running the "
                "program.",
                "line 2/12: Select \"M\" from the main menu to create a new file.  (PUSH \"END\" "
                "WHEN DONE)",
                "key: ERROR.. Miscellaneous File not Found!...."}));
  EXPECT_TRUE(EncodeMiscConstants(m) == MiscBytes{});
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(LoadMiscConstants, ShortFileIsCorruptGivesZeroSettingsAndIsNotChanged) {
  // One byte short of 830, a single byte and an empty file: a file that exists but is too short is
  // corrupt, not missing.
  for (size_t size : {829u, 1u, 0u}) {
    TestDir dir;
    MiscBytes stored = EncodeMiscConstants(Named());
    std::vector<uint8_t> bytes(stored.begin(), stored.end());
    bytes.resize(size);
    WriteBytes(dir.Path("CLASS.KVX"), bytes);
    ScriptedDialog d;
    MiscConstants m = Named();
    LoadMiscConstants(d, m, DataDirectory(dir.path()));
    EXPECT_EQ(d.said,
              (std::vector<std::string>{"key: ERROR... The Miscellaneous file is corrupt!"}))
        << size;
    EXPECT_TRUE(EncodeMiscConstants(m) == MiscBytes{}) << size;
    EXPECT_EQ(ReadBytes(dir.Path("CLASS.KVX")), bytes) << size;
  }
}

TEST(LoadMiscConstants, GoodFileLoadsSilently) {
  TestDir dir;
  MiscBytes stored = EncodeMiscConstants(Named());
  WriteBytes(dir.Path("CLASS.KVX"), std::vector<uint8_t>(stored.begin(), stored.end()));
  ScriptedDialog d;
  MiscConstants m;
  LoadMiscConstants(d, m, DataDirectory(dir.path()));
  EXPECT_TRUE(d.said.empty());
  EXPECT_EQ(m.ClassName[0], "BRAKES");
  EXPECT_EQ(m.PaperWidth, 80);
}

TEST(SaveMiscConstants, WritesThe830BytesAndReportsEachKindOfFailure) {
  TestDir dir;
  ScriptedDialog d;
  ASSERT_TRUE(SaveMiscConstants(d, Named(), DataDirectory(dir.path())));
  EXPECT_TRUE(d.said.empty());
  std::vector<uint8_t> saved = ReadBytes(dir.Path("CLASS.KVX"));
  // Must stop the test on a mismatch: std::equal below takes its length from the file and would
  // run past the end of `want` if the file were longer.
  ASSERT_EQ(saved.size(), 830u);
  MiscBytes want = EncodeMiscConstants(Named());
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), want.begin()));

  MiscConstants other = Named();
  other.CompanyName = "CHANGED";
  // No directory to make the new file in.
  EXPECT_FALSE(SaveMiscConstants(d, other, DataDirectory(dir.Path("gone"))));
  EXPECT_EQ(ReadBytes(dir.Path("CLASS.KVX")), saved);

  // A directory with a file in it sits where CLASS.KVX belongs: the new file can be made but
  // cannot replace it, which gives 2A instead of 1A.
  TestDir blocked;
  fs::create_directory(blocked.Path("CLASS.KVX"));
  WriteBytes(blocked.Path("CLASS.KVX/keep"), {1});
  EXPECT_FALSE(SaveMiscConstants(d, other, DataDirectory(blocked.path())));
  EXPECT_EQ(d.said, (std::vector<std::string>{
                        "key: 1A. DISK or DOS error, unable to update parts class file...",
                        "key: 2A. DISK or DOS error, unable to update parts class file..."}));
}

}  // namespace
}  // namespace stockhand
