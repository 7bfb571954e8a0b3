#include "inventory/misc_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "inventory/class_prefix.h"
#include "inventory/misc_store.h"
#include "inventory/scripted_dialog.h"
#include "inventory/test_support.h"
#include "kit/keys.h"
#include "shell/prompts.h"
#include "shell/shell_fixture.h"
#include "shell/test_dir.h"

namespace stockhand {
namespace {

namespace fs = std::filesystem;
using namespace stockhand::testing;

Decimal Parsed(const char* text) {
  Decimal d{};
  uint16_t code = 1;
  DecimalParse(text, d, code);
  EXPECT_EQ(code, 0) << text;
  return d;
}

class MiscScreenTest : public ShellFixture, public ::testing::Test {
 protected:
  MiscScreenTest() {
    ChooseColourScheme(shell_);
    misc_.ClassName[0] = "OLD";
    misc_.CompanyName = "ACME";
    misc_.PaperWidth = 80;
  }
  std::string KvxPath() const { return dir_.Path("CLASS.KVX"); }
  // The screen as the operator last saw it, while the program waited for a key.
  std::string Shown(int row, int col, int count) {
    std::string out;
    for (int c = col; c < col + count; ++c) out += static_cast<char>(ShownCell(row, c).ch);
    return out;
  }
  Cell ShownCell(int row, int col) { return h_.backend().shown()[(row - 1) * 80 + (col - 1)]; }
  void PressEnd() { h_.Press(ExtendedKey(kScanEnd)); }
  // Enter moves to the next field; `n` of them from field 0 reach field n.
  void GoToField(int n) {
    for (int i = 0; i < n; ++i) h_.Press(CharKey(kKeyEnter));
  }
  bool Run() { return MiscConstantsScreen(shell_, misc_, DataDirectory(dir_.path())); }

  TestDir dir_;
  MiscConstants misc_;
};

TEST_F(MiscScreenTest, DrawsTitlePromptsFieldsAndHelpOfTheFirstField) {
  h_.Press(CharKey(kKeyEsc));
  EXPECT_FALSE(Run());
  const std::string title = " Receipt Print Control & Miscellaneous Assignments Screen ";
  EXPECT_EQ(Shown(1, 1, 11), std::string(11, ' '));
  EXPECT_EQ(Shown(1, 12, static_cast<int>(title.size())), title);
  EXPECT_EQ(ShownCell(1, 12).attr, 0x5F);
  struct Prompt {
    int row, col;
    const char* text;
  } prompts[] = {
      {2, 10, "Part Class #1:"},
      {9, 10, "Part Class #8:"},
      {10, 10, "Company Name-------:"},
      {13, 10, "Company Address 3--:"},
      {17, 10, "Company Phone------:"},
      // The notes fields start right after their prompts: the field's "[" covers the ":".
      {18, 1, "Notes Line1------["},
      {20, 1, "Notes Line3------["},
      {21, 10, "Enter the Paper Width in printed characters----- "},
      {22, 10, "Enter the State Sales TAX----------------------- "},
  };
  for (const Prompt& p : prompts) {
    EXPECT_EQ(Shown(p.row, p.col, static_cast<int>(std::strlen(p.text))), p.text) << p.text;
    EXPECT_EQ(ShownCell(p.row, p.col).attr, 15) << p.text;
  }
  // Field 0 is being edited, in its delimiters; the others in the field colour.
  EXPECT_EQ(Shown(2, 27, 22), "[OLD                 ]");
  EXPECT_EQ(ShownCell(2, 28).attr, 0x3E);
  EXPECT_EQ(ShownCell(2, 27).attr, 0x17);
  EXPECT_EQ(Shown(10, 31, 4), "ACME");
  EXPECT_EQ(ShownCell(10, 31).attr, 0x1F);
  EXPECT_EQ(Shown(21, 65, 3), " 80");
  // Help lines on rows 23 to 25 in cyan.
  EXPECT_EQ(Shown(23, 1, 73),
            "Enter a name for a class of parts.  This will allow you to segregate all ");
  EXPECT_EQ(Shown(24, 1, 76),
            "parts by this class when you query the inventory data base or print reports.");
  EXPECT_EQ(Shown(25, 1, 80), std::string(80, ' '));
  EXPECT_EQ(ShownCell(23, 1).attr, 3);
  EXPECT_EQ(ShownCell(25, 1).attr, 3);
}

TEST(MiscFieldHelp, EveryFieldHasItsLines) {
  EXPECT_EQ(MiscFieldHelp(7).line2,
            "parts by this class when you query the inventory data base or print reports.");
  EXPECT_EQ(MiscFieldHelp(8).line1,
            "Enter the name of your company as it will appear on the printed");
  EXPECT_EQ(MiscFieldHelp(11).line1,
            "Enter the address of your company as it will appear on the printed");
  EXPECT_EQ(MiscFieldHelp(13).line1, "Enter your state as it will appear on the invoice.");
  EXPECT_EQ(MiscFieldHelp(16).line1,
            "Enter a line of \"notes\" to appear on the printed invoice. You might");
  EXPECT_EQ(MiscFieldHelp(19).line3, "It should never be less than 80.");
  HelpLines tax = MiscFieldHelp(20);
  EXPECT_EQ(tax.line1, "");
  EXPECT_EQ(tax.line2, "");
  EXPECT_EQ(tax.line3, "");
}

TEST_F(MiscScreenTest, EscAfterEditingChangesNeitherMemoryNorFile) {
  std::vector<uint8_t> old(830, 0);
  old[819] = 66;
  WriteBytes(KvxPath(), old);
  MiscBytes before = EncodeMiscConstants(misc_);
  h_.Press(ExtendedKey(kScanCtrlEnd));  // to the last field
  h_.Type("9");
  h_.Press(ExtendedKey(kScanUp));
  h_.Type("12");
  h_.Press(ExtendedKey(kScanCtrlHome));
  h_.Type("NEW CLASS");
  h_.Press(CharKey(kKeyEnter));
  h_.Press(CharKey(kKeyEsc));
  EXPECT_FALSE(Run());
  EXPECT_TRUE(EncodeMiscConstants(misc_) == before);
  EXPECT_EQ(ReadBytes(KvxPath()), old);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

TEST_F(MiscScreenTest, EndOnAnyFieldAcceptsAndWrites830Bytes) {
  for (int field : {0, 8, 20}) {
    TestDir fresh;
    MiscConstants m;
    m.ClassName[0] = "OLD";
    m.PaperWidth = 80;  // passing the width field stores it: 0 would be refused
    GoToField(field);
    if (field == 0) {
      h_.Press(CharKey(CtrlKey('Y')));
      h_.Type("BRAKES");
    }
    PressEnd();
    ASSERT_TRUE(MiscConstantsScreen(shell_, m, DataDirectory(fresh.path()))) << field;
    EXPECT_EQ(m.ClassName[0], field == 0 ? "BRAKES" : "OLD") << field;
    std::vector<uint8_t> file = ReadBytes(fresh.Path("CLASS.KVX"));
    MiscBytes want = EncodeMiscConstants(m);
    ASSERT_EQ(file.size(), 830u) << field;
    EXPECT_TRUE(std::equal(file.begin(), file.end(), want.begin())) << field;
  }
}

TEST_F(MiscScreenTest, EditsEveryKindOfFieldIntoTheSettings) {
  GoToField(1);
  h_.Type("FILTERS");
  GoToField(12 - 1);  // from field 1 to field 12
  h_.Type("SPRINGFIELD");
  h_.Press(CharKey(kKeyEnter));
  h_.Type("il");  // no upper-casing on this screen
  GoToField(18 - 13);
  h_.Type("THANK YOU");
  h_.Press(CharKey(kKeyEnter));
  h_.Type("120");
  h_.Press(CharKey(kKeyEnter));
  h_.Type("7.5");
  h_.Press(CharKey(kKeyCtrlEnter));
  ASSERT_TRUE(Run());
  EXPECT_EQ(misc_.ClassName[0], "OLD");
  EXPECT_EQ(misc_.ClassName[1], "FILTERS");
  EXPECT_EQ(misc_.CompanyCity, "SPRINGFIELD");
  EXPECT_EQ(misc_.CompanyState, "il");
  EXPECT_EQ(misc_.NotesLine[2], "THANK YOU");
  EXPECT_EQ(misc_.PaperWidth, 120);
  EXPECT_TRUE(DecimalEqual(misc_.SalesTaxRate, Parsed("7.5")));
  MiscConstants back;
  ASSERT_EQ(ReadMiscFile(KvxPath(), back), MiscReadResult::kOk);
  EXPECT_TRUE(EncodeMiscConstants(back) == EncodeMiscConstants(misc_));
}

// A store's file, with a tax rate of more places than its field shows and texts ending in
// blanks: walking through every field (and back) and accepting with End writes the file again
// byte for byte.
TEST_F(MiscScreenTest, PassingThroughEveryFieldRewritesTheFileUnchanged) {
  MiscConstants m;
  m.ClassName[0] = "BRAKES  ";
  m.CompanyName = "ACME PARTS   ";
  m.CompanyAddress[0] = "12 MAIN ST ";
  m.NotesLine[2] = "THANK YOU    ";
  m.PaperWidth = 80;
  const uint8_t tax[] = {0x40, 0, 0, 0, 0, 0, 0, 0, 0x50, 0x72};  // 7.25
  m.SalesTaxRate = DecimalFromBytes(tax);
  const MiscBytes bytes = EncodeMiscConstants(m);
  WriteBytes(KvxPath(), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  ScriptedDialog d;
  LoadMiscConstants(d, misc_, DataDirectory(dir_.path()));
  GoToField(20);
  h_.Press(ExtendedKey(kScanUp));
  h_.Press(CharKey(kKeyTab));
  PressEnd();
  ASSERT_TRUE(Run());
  EXPECT_EQ(Shown(22, 65, 6), "   7.3");
  EXPECT_EQ(ReadBytes(KvxPath()), std::vector<uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(EncodeMiscConstants(misc_) == bytes);
}

// A refused value is reported and edited again: the keys after it only make sense if the
// operator is still in the same field.
TEST_F(MiscScreenTest, OutOfRangeNumbersAreRefusedAndEditedAgain) {
  struct Case {
    int field;
    const char* bad;
    const char* good;
  } cases[] = {{19, "5", "10"}, {19, "9", "255"}, {20, "100.1", "100"}, {20, "-1", "0"}};
  for (const Case& c : cases) {
    TestDir fresh;
    MiscConstants m;
    m.PaperWidth = 80;
    GoToField(c.field);
    h_.Type(c.bad);
    PressEnd();
    h_.Type(" ");  // acknowledges the error report
    h_.Press(CharKey(CtrlKey('Y')));
    h_.Type(c.good);
    PressEnd();
    ASSERT_TRUE(MiscConstantsScreen(shell_, m, DataDirectory(fresh.path()))) << c.bad;
    EXPECT_EQ(h_.backend().keys_left(), 0u) << c.bad;
    if (c.field == 19) {
      EXPECT_EQ(m.PaperWidth, std::stoi(c.good)) << c.bad;
    } else {
      EXPECT_TRUE(DecimalEqual(m.SalesTaxRate, Parsed(c.good))) << c.bad;
    }
  }
}

// A CLASS.KVX of the right size full of noise (every length byte, the width and the tax rate
// damaged) loads without a word; the screen and the class pop-up show it without harm, and Esc
// leaves the file as it was.
TEST_F(MiscScreenTest, NoisySettingsFileIsShownAndLeftUnchanged) {
  std::mt19937 noise(20261220);
  for (int round = 0; round < 20; ++round) {
    std::vector<uint8_t> bytes(830);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(noise());
    WriteBytes(KvxPath(), bytes);
    ScriptedDialog d;
    LoadMiscConstants(d, misc_, DataDirectory(dir_.path()));
    EXPECT_TRUE(d.said.empty()) << round;
    h_.Press(CharKey(kKeyEsc));
    EXPECT_FALSE(Run()) << round;
    EXPECT_TRUE(EncodeMiscConstants(misc_) ==
                EncodeMiscConstants(DecodeMiscConstants(bytes.data())));
    h_.Press(CharKey(kKeyEsc));
    std::string number = "17";
    EXPECT_FALSE(EnsureClassPrefix(h_.console(), misc_, number)) << round;
    EXPECT_EQ(ReadBytes(KvxPath()), bytes) << round;
    EXPECT_EQ(h_.backend().keys_left(), 0u) << round;
  }
}

TEST_F(MiscScreenTest, FailedSaveKeepsTheAcceptedValuesInMemory) {
  fs::create_directory(KvxPath());
  fs::create_directory(KvxPath() + "/x");
  h_.Press(CharKey(CtrlKey('Y')));
  h_.Type("NEW");
  PressEnd();
  h_.Type(" ");  // acknowledges "2A. ..."
  ASSERT_TRUE(Run());
  EXPECT_EQ(misc_.ClassName[0], "NEW");
  EXPECT_TRUE(fs::is_directory(KvxPath()));
  EXPECT_EQ(h_.backend().keys_left(), 0u);
}

}  // namespace
}  // namespace stockhand
