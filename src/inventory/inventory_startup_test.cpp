/*
 * Runs the start-up and shut-down steps against a real temporary directory and a headless screen.
 * Keys are queued before the call that will read them, because the prompts take their answers from
 * the backend during the call. Prompts are checked through the lines the backend recorded, fatal
 * stops through the messages collected by a replaced shell.stop. The engine is reset around each
 * test, so no test starts with what another left open.
 */
#include "inventory/inventory_startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "inventory/test_support.h"
#include "isam/engine.h"
#include "kit/headless.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;
using namespace stockhand::testing;

// A headless backend that also keeps every different picture of rows 22 to 25 it was shown, so
// that a test sees each prompt even after the screen moved on.
class BottomRowsBackend : public HeadlessBackend {
 public:
  using HeadlessBackend::HeadlessBackend;
  // Holds each distinct line once, in the order of first appearance, so it cannot tell how often a
  // prompt was shown.
  std::vector<std::string> seen;  // "row: text" with trailing blanks removed

  void Present(const ScreenImage& cells, int row, int col, CursorShape shape) override {
    for (int r = 22; r <= 25; ++r) {
      std::string text;
      // Rows and columns count from 1 but the cells lie in one array from 0, 80 to a row: row 25,
      // column 1 is cell 24 * 80 + 0 = 1920.
      for (int c = 1; c <= 80; ++c) text += static_cast<char>(cells[(r - 1) * 80 + (c - 1)].ch);
      // For a blank row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole text is
      // erased and the row is skipped below.
      text.erase(text.find_last_not_of(' ') + 1);
      if (text.empty()) continue;
      std::string line = std::to_string(r) + ": " + text;
      if (std::find(seen.begin(), seen.end(), line) == seen.end()) seen.push_back(line);
    }
    HeadlessBackend::Present(cells, row, col, shape);
  }
  bool Saw(const std::string& line) const {
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  }
};

class InventoryStartupTest : public ::testing::Test {
 protected:
  InventoryStartupTest() {
    // This stop records "code message" and returns, so the code after a fatal stop goes on running
    // and the tests can check its false result.
    shell_.stop = [this](int code, std::string_view message) {
      stops_.push_back(std::to_string(code) + " " + std::string(message));
    };
    ResetEngineForTest();
  }
  ~InventoryStartupTest() override { ResetEngineForTest(); }

  void Type(std::string_view keys) { backend_.Type(keys); }
  std::string Row(int row) const { return console_.buffer().RowText(row); }

  // The order of these members matters: the backend is built on the clock, the console on both,
  // and the shell on the console, and members are constructed in the order of declaration.
  TestDir dir_;
  VirtualClock clock_;
  BottomRowsBackend backend_{clock_};
  Console console_{backend_, clock_};
  Shell shell_{console_};
  std::vector<std::string> stops_;
  InventoryFiles files_;
};

TEST_F(InventoryStartupTest, FirstRunCreatesBothFilesAndTheNextRunAsksNothing) {
  ASSERT_TRUE(StartEngine(shell_));
  // One key for each of the two questions; the mixed case shows that both forms of the answer
  // count.
  Type("yY");
  ASSERT_TRUE(OpenInventoryFilesOrStop(shell_, files_, DataDirectory(dir_.path())));
  EXPECT_TRUE(backend_.Saw("25: Parts file does not exist. Create new one? -Y/N"));
  EXPECT_TRUE(backend_.Saw("25: Reorder file does not exist. Create new one? -Y/N"));
  EXPECT_EQ(EntryCount(files_.parts, 1), 9);
  CloseInventoryFiles(shell_, files_);
  EXPECT_EQ(files_.parts, nullptr);

  // Forget the first run's prompts, so that the check for an empty list speaks of the second run
  // alone.
  backend_.seen.clear();
  ASSERT_TRUE(StartEngine(shell_));
  ASSERT_TRUE(OpenInventoryFilesOrStop(shell_, files_, DataDirectory(dir_.path())));  // no key: no question
  EXPECT_TRUE(backend_.seen.empty());
  EXPECT_EQ(EntryCount(files_.parts, 1), 9);
  EXPECT_EQ(EntryCount(files_.reorder, 1), 0);
  CloseInventoryFiles(shell_, files_);
  EXPECT_TRUE(stops_.empty());
}

TEST_F(InventoryStartupTest, AnsweringNoStopsTheProgramAndCreatesNothing) {
  ASSERT_TRUE(StartEngine(shell_));
  Type("x");  // ignored: only Y and N answer
  Type("n");
  EXPECT_FALSE(OpenInventoryFilesOrStop(shell_, files_, DataDirectory(dir_.path())));
  EXPECT_EQ(stops_,
            (std::vector<std::string>{"0 Inventory Files could not be opened. Program abort."}));
  EXPECT_EQ(Row(1).substr(0, 51), "Inventory Files could not be opened. Program abort.");
  // The single "n" ends the opening at the first question, before either file is made.
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

TEST_F(InventoryStartupTest, DefectivePartsIsReportedThenTheProgramStops) {
  ASSERT_TRUE(StartEngine(shell_));
  // Create a good pair of files first, so that there is a complete PARTS.DAT to damage.
  Type("YY");
  ASSERT_TRUE(OpenInventoryFilesOrStop(shell_, files_, DataDirectory(dir_.path())));
  CloseInventoryFiles(shell_, files_);
  std::vector<uint8_t> dat = ReadBytes(dir_.Path("PARTS.DAT"));
  dat[20] = 1;  // update in progress, as a program without the journal leaves it
  WriteBytes(dir_.Path("PARTS.DAT"), dat);
  fs::remove(dir_.Path("PARTS.JNL"));

  ASSERT_TRUE(StartEngine(shell_));
  // One key to answer the PUSH ANY KEY of the defect message.
  Type(" ");
  EXPECT_FALSE(OpenInventoryFilesOrStop(shell_, files_, DataDirectory(dir_.path())));
  EXPECT_TRUE(backend_.Saw(
      "25: Inventory parts files defective. Should be rebuilt! Aborting. PUSH ANY KEY."));
  EXPECT_TRUE(
      backend_.Saw("24: To rebuild them: stockhand-db rebuild PARTS  (see man stockhand-db)"));
  EXPECT_EQ(stops_,
            (std::vector<std::string>{"0 Inventory Files could not be opened. Program abort."}));
  // The refused opening must leave the damaged file byte for byte as it was, for the rebuild to
  // work on.
  EXPECT_EQ(ReadBytes(dir_.Path("PARTS.DAT")), dat);
}

TEST_F(InventoryStartupTest, MissingSettingsFileShowsTheRedLinesAndWaitsForAKey) {
  MiscConstants misc;
  // A value other than zero, so that the later check for 0 proves the settings were cleared and
  // not just left alone.
  misc.PaperWidth = 99;
  Type(" ");
  LoadMiscConstants(shell_, misc, DataDirectory(dir_.path()));
  EXPECT_TRUE(backend_.Saw("22: The computer could not locate the File CLASS.KVX"));
  EXPECT_TRUE(backend_.Saw(
      "23: This may be normal if this is the first time you are running the program."));
  EXPECT_TRUE(backend_.Saw(
      "24: Select \"M\" from the main menu to create a new file.  (PUSH \"END\" WHEN DONE)"));
  EXPECT_TRUE(backend_.Saw("25: ERROR.. Miscellaneous File not Found!.... PUSH ANY KEY."));
  EXPECT_EQ(console_.ReadCell(22, 1).attr, 12);
  EXPECT_EQ(misc.PaperWidth, 0);
  // The wait took the one queued key.
  EXPECT_EQ(backend_.keys_left(), 0u);
  EXPECT_TRUE(fs::is_empty(dir_.path()));
}

}  // namespace
}  // namespace stockhand
