/*
 * Tests the prefix rules directly and the pop-up through a headless console. Keys are queued
 * before the call, so the menu finds its answers waiting. What the operator saw is read from the
 * backend's last shown screen, while the console's own buffer tells whether the screen was put
 * back afterwards.
 */
#include "inventory/class_prefix.h"

#include <gtest/gtest.h>

#include "kit/headless.h"
#include "kit/keys.h"

namespace stockhand {
namespace {

// A list shorter than eight leaves the remaining names empty, so {"A", "B", "C"} names classes 1
// to 3 only.
MiscConstants WithClasses(std::array<std::string, 8> names) {
  MiscConstants m;
  m.ClassName = names;
  return m;
}

// Text of the screen as the operator last saw it (at the last wait for a key).
std::string Shown(HeadlessConsole& h, int row, int col, int count) {
  std::string out;
  // Rows and columns count from 1, the cells from 0 in rows of 80: row 2, column 30 is cell 109.
  for (int c = col; c < col + count; ++c)
    out += static_cast<char>(h.backend().shown()[(row - 1) * 80 + (c - 1)].ch);
  return out;
}
uint8_t ShownAttr(HeadlessConsole& h, int row, int col) {
  return h.backend().shown()[(row - 1) * 80 + (col - 1)].attr;
}

// Paints every cell with a recognisable character and attribute, so a restored screen shows.
void PaintScreen(HeadlessConsole& h) {
  // The letter changes from each cell to its neighbours, and the mask keeps the attribute's top
  // bit clear.
  for (int r = 1; r <= 25; ++r)
    for (int c = 1; c <= 80; ++c)
      h.console().buffer().Set(
          r, c,
          Cell{static_cast<uint8_t>('a' + (r + c) % 26), static_cast<uint8_t>((r * 7 + c) & 0x7F)});
}

TEST(ClassPrefix, ValidPrefixIsADigitOneToEightAndAHyphen) {
  // Besides plain good and bad prefixes, the cases cover the digits just outside the range (0 and
  // 9), texts too short to hold a prefix, and a wrong second character.
  struct Case {
    const char* number;
    bool valid;
  } cases[] = {{"3-17", true},  {"1-", true},    {"8-X", true},  {"317", false},
               {"9-17", false}, {"0-17", false}, {"3", false},   {"", false},
               {"-3", false},   {"3_17", false}, {"a-17", false}};
  for (const Case& c : cases) EXPECT_EQ(HasClassPrefix(c.number), c.valid) << c.number;
}

TEST(ClassPrefix, PrefixedNumberIsCutToTwentyCharacters) {
  EXPECT_EQ(WithClassPrefix(2, "17"), "2-17");
  EXPECT_EQ(WithClassPrefix(5, "ABCDEFGHIJKLMNOPQRS"), "5-ABCDEFGHIJKLMNOPQR");
  EXPECT_EQ(WithClassPrefix(8, ""), "8-");
}

TEST(EnsureClassPrefix, NumberWithAPrefixPassesWithoutShowingAnything) {
  HeadlessConsole h;
  PaintScreen(h);
  ScreenImage before = h.console().SaveScreen();
  std::string number = "3-17";
  EXPECT_TRUE(EnsureClassPrefix(h.console(), WithClasses({"A", "B", "C"}), number));
  EXPECT_EQ(number, "3-17");
  // The unchanged buffer alone would not prove this, as a pop-up drawn and then erased leaves the
  // same screen; the count of presents shows that nothing appeared in between.
  EXPECT_EQ(h.backend().presents(), 0);
  EXPECT_TRUE(h.console().SaveScreen() == before);
}

TEST(EnsureClassPrefix, PopupListsNamedClassesUpToTheFirstEmptyName) {
  HeadlessConsole h;
  PaintScreen(h);
  ScreenImage before = h.console().SaveScreen();
  h.Press(CharKey('2'));
  std::string number = "17";
  // WIPERS is class 6 but stands behind two empty names, so the list must end at LIGHTS.
  ASSERT_TRUE(EnsureClassPrefix(
      h.console(), WithClasses({"BRAKES", "FILTERS", "LIGHTS", "", "", "WIPERS"}), number));
  EXPECT_EQ(number, "2-17");
  // As shown while waiting for the choice: the header on the top frame, one row per item, the
  // first item current, and its help on the last row.
  size_t header = Shown(h, 1, 28, 40).find("MISSING PREFIX");
  // An ASSERT, because the header's position is used next to work out a column.
  ASSERT_NE(header, std::string::npos);
  EXPECT_EQ(ShownAttr(h, 1, 28 + static_cast<int>(header)), 0xCE);  // blinking yellow on red
  EXPECT_EQ(ShownAttr(h, 1, 28), 0x03);
  EXPECT_EQ(static_cast<uint8_t>(Shown(h, 1, 28, 1)[0]), 201);  // double frame
  EXPECT_EQ(Shown(h, 2, 30, 8), "1-BRAKES");
  // Column 30 holds the selection letter, which has its own colour on rows that are not current,
  // so the item's colour is read one column further on.
  EXPECT_EQ(ShownAttr(h, 2, 31), 0x1E);  // current item
  EXPECT_EQ(Shown(h, 3, 30, 9), "2-FILTERS");
  EXPECT_EQ(ShownAttr(h, 3, 30), 0x0B);  // selection letter
  EXPECT_EQ(ShownAttr(h, 3, 31), 0x03);
  EXPECT_EQ(Shown(h, 4, 30, 8), "3-LIGHTS");
  EXPECT_EQ(Shown(h, 5, 30, 14), "Exit and Retry");
  EXPECT_EQ(static_cast<uint8_t>(Shown(h, 6, 28, 1)[0]), 200);  // bottom frame: nothing more
  // The help belongs to class 1, the current item during the wait, although the key pressed then
  // chooses class 2.
  EXPECT_EQ(Shown(h, 25, 1, 71),
            "Selection for a BRAKES part since you entered a \"1\" in the part number.");
  EXPECT_EQ(ShownAttr(h, 25, 1), 0x0E);
  // The screen under the pop-up is back.
  EXPECT_TRUE(h.console().SaveScreen() == before);
}

// With three classes listed, "Exit and Retry" is the fourth item, so three steps down from the
// first reach it.
TEST(EnsureClassPrefix, LeavingWithoutAClassKeepsTheNumber) {
  struct Case {
    const char* what;
    std::vector<PcKey> keys;
  } cases[] = {
      {"E", {CharKey('E')}},
      {"e", {CharKey('e')}},
      {"Esc", {CharKey(kKeyEsc)}},
      {"arrows to Exit and Retry",
       {ExtendedKey(kScanDown), ExtendedKey(kScanDown), ExtendedKey(kScanDown),
        CharKey(kKeyEnter)}},
      {"Esc on a moved selection", {ExtendedKey(kScanDown), CharKey(kKeyEsc)}},
  };
  for (const Case& c : cases) {
    HeadlessConsole h;
    for (PcKey k : c.keys) h.Press(k);
    std::string number = "17";
    EXPECT_FALSE(EnsureClassPrefix(h.console(), WithClasses({"A", "B", "C"}), number)) << c.what;
    EXPECT_EQ(number, "17") << c.what;
    // Each key must have been used up by the pop-up; one left over would go to whatever reads the
    // keyboard next.
    EXPECT_EQ(h.backend().keys_left(), 0u) << c.what;
  }
}

// Default constants have no class names, yet class 1 is still listed and current, so Enter alone
// chooses it.
TEST(EnsureClassPrefix, WithNoClassNamedOnlyClassOneIsOffered) {
  HeadlessConsole h;
  h.Press(CharKey(kKeyEnter));
  std::string number = "ABC";
  ASSERT_TRUE(EnsureClassPrefix(h.console(), MiscConstants{}, number));
  EXPECT_EQ(number, "1-ABC");
  EXPECT_EQ(Shown(h, 2, 30, 2), "1-");
  EXPECT_EQ(Shown(h, 3, 30, 14), "Exit and Retry");
  // The empty class name leaves two blanks between "a" and "part".
  const std::string help = "Selection for a  part since you entered a \"1\" in the part number.";
  EXPECT_EQ(Shown(h, 25, 1, static_cast<int>(help.size())), help);
}

// The 4 and the 9 are read without ending the menu, and the 3 then chooses. Had the 4 been
// accepted, the number would have become "4-3".
TEST(EnsureClassPrefix, DigitsOfUnlistedClassesAreIgnored) {
  HeadlessConsole h;
  h.Press(CharKey('4'));  // class 4 has no name: not offered
  h.Press(CharKey('9'));
  h.Press(CharKey('3'));
  std::string number = "3";
  ASSERT_TRUE(EnsureClassPrefix(h.console(), WithClasses({"A", "B", "C", "", "", "F"}), number));
  EXPECT_EQ(number, "3-3");
}

// Prefix and number make 21 characters, one too many, so the final S is dropped.
TEST(EnsureClassPrefix, LongNumberKeepsItsFirstEighteenCharacters) {
  HeadlessConsole h;
  h.Press(CharKey('1'));
  std::string number = "ABCDEFGHIJKLMNOPQRS";  // 19 characters
  ASSERT_TRUE(EnsureClassPrefix(h.console(), WithClasses({"A"}), number));
  EXPECT_EQ(number, "1-ABCDEFGHIJKLMNOPQR");
}

}  // namespace
}  // namespace stockhand
