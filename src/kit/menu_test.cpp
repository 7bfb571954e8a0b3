/*
 * Drives menus through a headless console: keys are queued first, the menu runs, and the cells,
 * colours, tones and returned keys are then compared with values worked out by hand. A shared
 * fixture builds a ten-item menu for the tests of drawing, movement and choice, while the others
 * build small menus of their own to try one option or layout. The last tests go wider, with odd
 * shapes, random keys checked against a simple model, and boxes at extreme positions. Several of
 * them rest on the same check: after erasing, the screen must equal a snapshot taken before the
 * menu was drawn.
 */
#include "kit/menu.h"

#include <gtest/gtest.h>

#include "kit/headless.h"
#include "kit/strings.h"

namespace stockhand {
namespace {

struct ItemSpec {
  const char* text;
  uint32_t key;
  const char* help;
};
// All ten first letters differ, so position 1 works as the selection letter throughout. The ninth
// item has key 30 and the tenth key 9, which shows up any mix-up between an item's key and its
// place in the list.
const ItemSpec kItems[] = {
    {"Search for Parts", 1, "recall parts"},
    {"Add or Edit Parts", 2, "add parts"},
    {"Delete Parts", 3, "delete parts"},
    {"Reorder List", 4, "reorder"},
    {"Inventory Printout", 5, "inventory"},
    {"Erased Items Printout", 6, "erased"},
    {"Ninety Day \"NO-SALE\" Printout", 7, "no sale"},
    {"Miscellaneous Functions", 8, "misc"},
    {"Typewriter Emulator Function", 30, "typewriter"},
    {"Quit To DOS (Exit Program)", 9, "quit"},
};
constexpr int kLongest = 29;  // "Ninety Day "NO-SALE" Printout"

// The box covers columns 23 to 55 and rows 7 to 18, so the item at position p is on row 7 + p.
// Nothing is drawn until a test calls Draw or Run.
class MainStyleMenu : public ::testing::Test {
 protected:
  MainStyleMenu()
      : menu(h.console(), {ExtendedKey(kScanF5), ExtendedKey(kScanF7), ExtendedKey(kScanF8)}) {
    MenuBox box;
    box.col = 23;
    box.row = 7;
    box.help_row = 24;
    box.frame = kDoubleFrame;
    box.colours = MenuColoursFrom({0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0B, 0x19, 0x78});
    menu.SetBox(box);
    int pos = 1;
    for (const ItemSpec& item : kItems) menu.AddItem(item.text, pos++, 1, item.key, item.help);
  }

  // All keys are queued before the menu starts. Run returns only on a key that ends it, so each
  // list passed here finishes with one.
  MenuResult RunWith(std::initializer_list<PcKey> keys) {
    for (PcKey k : keys) h.Press(k);
    return menu.Run();
  }

  // The console has to be declared before the menu: members are built in this order, and the
  // menu's constructor takes a reference to h.console().
  HeadlessConsole h;
  Menu menu;
};

TEST_F(MainStyleMenu, DrawsFrameItemsLettersAndHelp) {
  menu.Draw();
  // 23 + 29 + 3 = 55: the left frame, a blank, the text, a blank and the right frame make 33
  // columns.
  const int right = 23 + kLongest + 3;
  EXPECT_EQ(h.At(7, 23), (Cell{201, 0x0E}));
  EXPECT_EQ(h.At(7, right), (Cell{187, 0x0E}));
  EXPECT_EQ(h.At(18, 23), (Cell{200, 0x0E}));
  EXPECT_EQ(h.At(18, right), (Cell{188, 0x0E}));
  EXPECT_EQ(h.At(7, 24), (Cell{205, 0x0E}));
  EXPECT_EQ(h.At(12, 23), (Cell{186, 0x0E}));
  EXPECT_EQ(h.At(12, right + 1), Cell{});  // nothing beyond the frame without a shadow
  // The current item is painted across the box in the current colour.
  EXPECT_EQ(h.Text(8, 24, 18), " Search for Parts ");
  EXPECT_EQ(h.Attr(8, 24), 0x1E);
  // Column 54 lies well past the end of the short text, so this shows that the bar fills the whole
  // inner width.
  EXPECT_EQ(h.Attr(8, right - 1), 0x1E);
  EXPECT_EQ(h.Attr(8, 25), 0x1E);  // no letter colour on the current item
  // Others: the selection letter in its colour, the rest in the item colour.
  EXPECT_EQ(h.At(9, 25), (Cell{'A', 0x0B}));
  EXPECT_EQ(h.At(9, 26), (Cell{'d', 0x03}));
  EXPECT_EQ(h.Text(17, 25, 26), "Quit To DOS (Exit Program)");
  EXPECT_EQ(h.Text(24, 1, 13), "recall parts ");
  // The last column has the help colour because the text is padded to the full row.
  EXPECT_EQ(h.Attr(24, 80), 0x0B);
}

TEST_F(MainStyleMenu, ArrowsHomeAndEndMoveAndWrap) {
  struct Case {
    std::vector<PcKey> moves;
    uint32_t key;
  };
  const PcKey up = ExtendedKey(kScanUp), down = ExtendedKey(kScanDown);
  const PcKey home = ExtendedKey(kScanHome), end = ExtendedKey(kScanEnd);
  // The expected values are item keys, not list positions. In the last case Left wraps from the
  // first item to the tenth and Up then goes to the ninth, whose key is 30.
  const Case cases[] = {
      {{}, 1},
      {{down, down}, 3},
      {{up}, 9},  // wraps to the last item
      {{end}, 9},
      {{end, down}, 1},  // and back round
      {{down, down, home}, 1},
      {{ExtendedKey(kScanRight)}, 2},
      {{ExtendedKey(kScanLeft), up}, 30},
  };
  for (const Case& c : cases) {
    // Each case gets its own console and menu, so it starts on the first item with no keys left
    // over.
    HeadlessConsole fresh;
    Menu m(fresh.console());
    MenuBox box;
    box.help_row = 24;
    m.SetBox(box);
    int pos = 1;
    for (const ItemSpec& item : kItems) m.AddItem(item.text, pos++, 1, item.key, item.help);
    for (PcKey k : c.moves) fresh.Press(k);
    fresh.Press(CharKey(kKeyEnter));
    const MenuResult r = m.Run();
    EXPECT_EQ(r.key, c.key) << c.moves.size() << " moves";
    EXPECT_EQ(r.last_key, kKeyEnter);
  }
}

TEST_F(MainStyleMenu, HelpRowFollowsTheCurrentItem) {
  h.Press(ExtendedKey(kScanDown));
  h.Press(ExtendedKey(kScanDown));
  h.PressAt(1000, CharKey(kKeyEnter));
  const MenuResult r = menu.Run();
  EXPECT_EQ(r.key, 3u);
  EXPECT_EQ(h.Text(24, 1, 13), "delete parts ");
  // The item left behind is drawn as an ordinary item again.
  EXPECT_EQ(h.Attr(8, 24), 0x03);
  EXPECT_EQ(h.At(8, 25), (Cell{'S', 0x0B}));
  // Two moves down from row 8 put the bar on row 10.
  EXPECT_EQ(h.Attr(10, 24), 0x1E);
}

TEST_F(MainStyleMenu, SelectionLettersChooseAtOnceInEitherCase) {
  const std::pair<char, uint32_t> cases[] = {
      {'S', 1}, {'a', 2}, {'D', 3},  {'r', 4}, {'I', 5}, {'e', 6},
      {'N', 7}, {'m', 8}, {'t', 30}, {'Q', 9}, {'q', 9},
  };
  // The last key comes back as typed: 'a' finds the item starting with 'A' but is reported as 'a'.
  // The first case picks the item that is already current, so the run must end even when nothing
  // moves.
  for (const auto& [letter, key] : cases) {
    menu.Reset();
    const MenuResult r = RunWith({CharKey(static_cast<uint8_t>(letter))});
    EXPECT_EQ(r.key, key) << letter;
    EXPECT_EQ(r.last_key, static_cast<uint8_t>(letter));
  }
}

TEST_F(MainStyleMenu, KeysWithoutMeaningAreIgnored) {
  // No item starts with 'x' or '9', and F1 and PgDn are neither movement keys nor exit keys of
  // this menu. Enter then finds the first item still current.
  const MenuResult r = RunWith({CharKey('x'), CharKey('9'), ExtendedKey(kScanF1),
                                ExtendedKey(kScanPgDn), CharKey(kKeyEnter)});
  EXPECT_EQ(r.key, 1u);
  EXPECT_EQ(r.last_key, kKeyEnter);
  EXPECT_TRUE(h.backend().bells().empty());
}

TEST_F(MainStyleMenu, EscAndExtraExitKeysLeaveWithTheLastKeyAsOneByte) {
  // An extended key is reported as 128 + its scan code: F5 is 128 + 63 = 191, F7 is 193 and F8 is
  // 194.
  const std::pair<PcKey, uint8_t> cases[] = {
      {CharKey(kKeyEsc), 27},
      {ExtendedKey(kScanF5), 191},
      {ExtendedKey(kScanF7), 193},
      {ExtendedKey(kScanF8), 194},
  };
  for (const auto& [key, byte] : cases) {
    menu.Reset();
    // The move down comes first so that the returned key, 2, can only be that of the item left
    // current.
    const MenuResult r = RunWith({ExtendedKey(kScanDown), key});
    EXPECT_EQ(r.last_key, byte);
    EXPECT_EQ(r.key, 2u);  // the current item's key
  }
}

TEST_F(MainStyleMenu, CurrentItemStaysUntilReset) {
  EXPECT_EQ(RunWith({ExtendedKey(kScanDown), CharKey(kKeyEnter)}).key, 2u);
  EXPECT_EQ(RunWith({CharKey(kKeyEnter)}).key, 2u);
  menu.Reset();
  EXPECT_EQ(menu.current_key(), 1u);
  // The menu is still on the screen after the two runs, so Reset has to repaint the bar as well as
  // change the index.
  EXPECT_EQ(h.Attr(8, 24), 0x1E);  // redrawn on the first item
}

TEST_F(MainStyleMenu, EraseRestoresTheScreenUnderTheBoxAndHelpRow) {
  // Each row gets its own letter, 'B' to 'Z', so a cell restored from the wrong row would show.
  for (int row = 1; row <= 25; ++row) {
    h.console().WriteAt(row, 1, std::string(80, static_cast<char>('A' + row)), 0x4E);
  }
  const ScreenImage before = h.console().SaveScreen();
  RunWith({CharKey('d')});
  // The menu must really have changed the screen; otherwise the comparison after Erase would prove
  // nothing.
  EXPECT_NE(h.console().SaveScreen(), before);
  menu.Erase();
  EXPECT_EQ(h.console().SaveScreen(), before);
  EXPECT_FALSE(menu.drawn());
}

TEST_F(MainStyleMenu, EraseKeepsWhatWasDrawnElsewhereMeanwhile) {
  RunWith({CharKey(kKeyEnter)});
  // Row 2 lies outside both the box and the help row, so Erase must not bring back its older,
  // blank contents.
  h.console().WriteAt(2, 1, "function screen", 0x07);
  menu.Erase();
  EXPECT_EQ(h.Text(2, 1, 15), "function screen");
  EXPECT_EQ(h.At(8, 25), Cell{});
}

// The shadow starts one row below the top of the box and two columns in from its left edge. It
// therefore covers columns 17 and 18 on rows 3 to 6, and columns 12 to 18 on row 6, while (2, 17)
// and (6, 11) stay untouched.
TEST(Menu, ShadowColoursTheCellsRightAndBelow) {
  HeadlessConsole h;
  // The dots cross the box's bottom row, so (5, 17) can show that a shaded cell keeps its
  // character.
  h.console().WriteAt(5, 1, std::string(80, '.'), 0x07);
  Menu m(h.console());
  MenuBox box;
  box.col = 10;
  box.row = 2;
  box.shadow = true;
  box.colours.shadow = 0x08;
  m.SetBox(box);
  m.AddItem("One", 1, 1, 1, "");
  m.AddItem("Two", 2, 1, 2, "");
  m.Draw();
  // Box: columns 10..16, rows 2..5.
  EXPECT_EQ(h.At(5, 16).ch, 217);
  EXPECT_EQ(h.At(3, 17), (Cell{' ', 0x08}));
  EXPECT_EQ(h.At(6, 18), (Cell{' ', 0x08}));
  EXPECT_EQ(h.At(6, 12), (Cell{' ', 0x08}));
  EXPECT_EQ(h.At(6, 11), Cell{});
  EXPECT_EQ(h.At(2, 17), Cell{});
  EXPECT_EQ(h.At(5, 17), (Cell{'.', 0x08}));  // characters stay, only the colour changes
  m.Erase();
  EXPECT_EQ(h.At(5, 17), (Cell{'.', 0x07}));
  EXPECT_EQ(h.At(6, 12), Cell{});
}

TEST(Menu, HeaderIsCentredOnTheTopRow) {
  HeadlessConsole h;
  Menu m(h.console());
  MenuBox box;
  box.col = 1;
  box.row = 1;
  box.header = "Pick";
  box.colours.header = 0x2E;
  m.SetBox(box);
  m.AddItem("Class one", 1, 1, 1, "");  // box 13 wide
  m.Draw();
  // (13 - 4) / 2 = 4 cells come before the header, so it starts in column 5, after the corner and
  // three line characters.
  EXPECT_EQ(h.Text(1, 1, 13), "\xDA\xC4\xC4\xC4Pick\xC4\xC4\xC4\xC4\xBF");
  EXPECT_EQ(h.Attr(1, 5), 0x2E);
}

TEST(Menu, ExpandingOpeningTakesStepsOnTheClockAndEndsLikeAPlainOne) {
  auto build = [](HeadlessConsole& h, bool expanding) {
    auto m = std::make_unique<Menu>(h.console());
    MenuBox box;
    box.col = 20;
    box.row = 5;
    box.expanding = expanding;
    box.step_delay_ms = 15;
    m->SetBox(box);
    m->AddItem("First choice", 1, 1, 1, "");
    m->AddItem("Second choice", 2, 1, 2, "");
    return m;
  };
  HeadlessConsole plain, expanding;
  // The menu returned by build is destroyed at the end of the statement, but its box stays for the
  // later comparison because the destructor leaves the screen alone.
  build(plain, false)->Draw();
  build(expanding, true)->Draw();
  EXPECT_EQ(plain.now(), 0);
  // 17 x 4 box: 8 steps, the last one drawn without a wait.
  EXPECT_EQ(expanding.now(), 7 * 15);
  EXPECT_EQ(expanding.console().SaveScreen(), plain.console().SaveScreen());
  EXPECT_GT(expanding.backend().presents(), 0);
}

TEST(Menu, HorizontalBoxMovesWithLeftAndRight) {
  HeadlessConsole h;
  Menu m(h.console());
  MenuBox box;
  box.col = 1;
  box.row = 1;
  box.orientation = MenuOrientation::kHorizontal;
  box.colours.current = 0x70;
  m.SetBox(box);
  m.AddItem("Print", 2, 1, 10, "");
  m.AddItem("Display", 9, 1, 20, "");
  m.AddItem("Quit", 18, 1, 30, "");
  // Positions count from the frame in column 1, so 2, 9 and 18 put the texts in columns 3, 10 and
  // 19.
  m.Draw();
  EXPECT_EQ(h.Text(2, 3, 5), "Print");
  EXPECT_EQ(h.Text(2, 10, 7), "Display");
  EXPECT_EQ(h.At(1, 24).ch, 191);  // "Quit" ends at 22; one blank, then the frame
  EXPECT_EQ(h.At(3, 1).ch, 192);
  h.Press(ExtendedKey(kScanRight));
  h.Press(ExtendedKey(kScanRight));
  h.Press(ExtendedKey(kScanRight));
  h.Press(CharKey(kKeyEnter));
  // Three moves right over three items come back round to the first.
  EXPECT_EQ(m.Run().key, 10u);
  h.Press(CharKey('d'));
  EXPECT_EQ(m.Run().key, 20u);
  EXPECT_EQ(h.Attr(2, 10), 0x70);
}

TEST(Menu, UnselectableItemsAreSkippedAndIgnoreTheirLetter) {
  HeadlessConsole h;
  Menu m(h.console());
  MenuBox box;
  box.colours.unselectable = 0x08;
  m.SetBox(box);
  m.AddItem("Alpha", 1, 1, 1, "");
  m.AddItem("Beta", 2, 1, 2, "", false);
  m.AddItem("Gamma", 3, 1, 3, "");
  m.Draw();
  EXPECT_EQ(h.Attr(3, 3), 0x08);
  // If the letter of the unselectable item were accepted, the run would end here with key 2. Down
  // must also pass over that item, so Enter returns 3.
  h.Press(CharKey('b'));
  h.Press(ExtendedKey(kScanDown));
  h.Press(CharKey(kKeyEnter));
  EXPECT_EQ(m.Run().key, 3u);
}

TEST(Menu, ItemsAreOrderedByDisplayPositionAndLetterPosition) {
  HeadlessConsole h;
  Menu m(h.console());
  m.SetBox(MenuBox{});
  // The items are added in reverse order, so the text found on row 2 shows that the position
  // decides the place.
  m.AddItem("Second", 2, 1, 2, "");
  m.AddItem("eXit", 1, 2, 1, "");  // letter X, second character
  m.Draw();
  EXPECT_EQ(h.Text(2, 3, 4), "eXit");
  h.Press(CharKey('e'));  // the item's first character, not its selection letter: ignored
  h.Press(CharKey('x'));
  EXPECT_EQ(m.Run().key, 1u);
}

TEST(Menu, SoundClicksOnEveryMove) {
  HeadlessConsole h;
  Menu m(h.console());
  MenuBox box;
  box.sound = true;
  m.SetBox(box);
  m.AddItem("One", 1, 1, 1, "");
  m.AddItem("Two", 2, 1, 2, "");
  h.Press(ExtendedKey(kScanDown));
  h.Press(CharKey(kKeyEsc));
  m.Run();
  // One move gives two records: the click's tone, then a frequency of 0 when it is silenced. Esc
  // makes no click.
  ASSERT_EQ(h.backend().tones().size(), 2u);
  EXPECT_GT(h.backend().tones()[0].hz, 0);
  EXPECT_EQ(h.backend().tones()[1].hz, 0);
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// Whatever its shape and options, a menu run and erased leaves the screen as it found it, even
// where the box, its shadow or its header reach past the screen's edge or past the frame.
TEST(Menu, EveryShapeErasesToTheScreenItFound) {
  struct Case {
    int col, row;
    MenuOrientation orientation;
    bool shadow, expanding;
    const char* header;
  };
  // The third case has a 32-character header that runs to column 41 over a box ending in column
  // 16. In the fifth, the box's bottom row is the help row, its shadow falls below the screen, and
  // the header passes column 80 by one.
  const Case cases[] = {
      {10, 3, MenuOrientation::kVertical, false, false, ""},
      {10, 3, MenuOrientation::kVertical, true, true, "CHOOSE"},
      {10, 3, MenuOrientation::kVertical, true, false, "A HEADER MUCH WIDER THAN ITS BOX"},
      {5, 20, MenuOrientation::kHorizontal, true, true, "A HEADER WIDER THAN THE ROW OF ITEMS"},
      {70, 22, MenuOrientation::kVertical, true, true, "OFF THE EDGE"},
      {-3, -2, MenuOrientation::kHorizontal, true, false, "X"},
      {79, 25, MenuOrientation::kHorizontal, true, true, ""},
  };
  for (const Case& c : cases) {
    HeadlessConsole h;
    for (int row = 1; row <= 25; ++row) {
      // No default menu colour is 0x4E, so a cell the menu painted and Erase missed would differ
      // from the snapshot.
      h.console().WriteAt(row, 1, std::string(80, static_cast<char>('a' + row)), 0x4E);
    }
    const ScreenImage before = h.console().SaveScreen();
    Menu m(h.console());
    MenuBox box;
    box.col = c.col;
    box.row = c.row;
    box.help_row = 25;
    box.orientation = c.orientation;
    box.shadow = c.shadow;
    box.expanding = c.expanding;
    box.header = c.header;
    m.SetBox(box);
    m.AddItem("One", 1, 1, 1, "first");
    // The position is a line in a vertical box but a column in a horizontal one, where 2 would
    // print over "One"; 6 leaves two blanks between the texts.
    m.AddItem("Two", c.orientation == MenuOrientation::kVertical ? 2 : 6, 1, 2, "second");
    // Down is used for both orientations, since it also moves to the next item in a horizontal
    // box.
    h.Press(ExtendedKey(kScanDown));
    h.Press(CharKey(kKeyEnter));
    EXPECT_EQ(m.Run().key, 2u) << c.header;
    m.Erase();
    EXPECT_EQ(h.console().SaveScreen(), before) << c.col << "," << c.row << " " << c.header;
  }
}

TEST_F(MainStyleMenu, RandomKeysEndTheRunWhereAPlainModelSays) {
  // Any key sequence: the run ends at the first Enter, Esc, exit key or selection letter of a
  // selectable item (either case), with that key as the last byte, and leaves later keys unread.
  menu.AddItem("Zero stock", 11, 1, 99, "never chosen", false);
  // The list mixes movement keys, keys that should be ignored and the fixture's three exit keys.
  // Its elements are one byte each, so sizeof(scans) is also their count.
  const uint8_t scans[] = {kScanUp,   kScanDown, kScanLeft, kScanRight, kScanHome, kScanEnd,
                           kScanPgUp, kScanF1,   kScanF5,   kScanF7,    kScanF8,   kScanCtrlPgUp};
  // The fixed seed makes every test run use the same key sequences, so a failing run number can be
  // repeated.
  uint32_t seed = 2024;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat quickly; the lowest
    // one merely alternates, which would spoil next() % 2.
    return (seed >> 16) & 0x7FFF;
  };
  // The item a letter chooses, or 0.
  auto chosen_by = [](uint8_t ch) -> uint32_t {
    // The unselectable item is not in kItems, so the model expects its letter 'z' to be ignored.
    // No item has key 0, which leaves 0 free to mean no match.
    for (const ItemSpec& item : kItems) {
      if (UpCaseCp437(ch) == static_cast<uint8_t>(item.text[0])) return item.key;
    }
    return 0;
  };
  for (int run = 0; run < 300; ++run) {
    std::vector<PcKey> keys;
    for (int k = 0; k < 12; ++k) {
      // The character may come out as 0. That makes an extended key with scan code 0, which both
      // the model and the menu ignore.
      keys.push_back(next() % 2 ? ExtendedKey(scans[next() % sizeof(scans)])
                                : CharKey(static_cast<uint8_t>(next() % 256)));
    }
    // A closing Esc ensures that the search below stops inside the list, so keys[end] is valid.
    keys.push_back(CharKey(kKeyEsc));
    size_t end = 0;
    uint32_t letter_key = 0;
    // letter_key is assigned inside the condition and becomes nonzero only when a selection letter
    // ends the run; Enter, Esc and exit keys leave it at 0.
    for (; end < keys.size(); ++end) {
      const PcKey k = keys[end];
      if (k.extended()) {
        if (k.scan == kScanF5 || k.scan == kScanF7 || k.scan == kScanF8) break;
      } else if (k.ch == kKeyEnter || k.ch == kKeyEsc || (letter_key = chosen_by(k.ch)) != 0) {
        break;
      }
    }
    for (PcKey k : keys) h.Press(k);
    const MenuResult r = menu.Run();
    EXPECT_EQ(r.last_key, keys[end].MenuByte()) << run;
    // If the run ends on index 4 of the 13 keys, 8 must remain unread.
    EXPECT_EQ(h.backend().keys_left(), keys.size() - end - 1) << run;
    EXPECT_NE(r.key, 99u);
    // The model does not follow the arrows, so the exact item is checked only when a letter chose
    // it.
    if (letter_key != 0) {
      EXPECT_EQ(r.key, letter_key) << run;
    }
    while (h.backend().keys_left() > 0) h.console().ReadPcKey();
    // Some runs start from an erased menu and the others from one still drawn, so both ways into
    // Run are covered. The current item carries over between runs.
    if (run % 7 == 0) menu.Erase();
  }
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST(Menu, BoxesFarOffTheScreenRunAndEraseCleanly) {
  // The two int limits check that adding the box's size to its corner does not upset drawing or
  // erasing; the other values lie around the screen's edges or well beyond them.
  const int positions[] = {INT32_MIN, -40, 0, 24, 80, 1000, INT32_MAX};
  for (int row : positions) {
    for (int col : positions) {
      HeadlessConsole h;
      // Only row 12 is marked, which gives Erase something other than blanks to restore where a
      // box crosses it.
      h.console().WriteAt(12, 1, std::string(80, '='), 0x1F);
      const ScreenImage before = h.console().SaveScreen();
      Menu m(h.console());
      MenuBox box;
      box.col = col;
      box.row = row;
      box.shadow = true;
      box.header = "HEADER";
      m.SetBox(box);
      m.AddItem("One", 1, 1, 1, "");
      m.AddItem("Two", row, 1, 2, "");  // a display position as far out as the box
      // "Two" may sort before or after "One" depending on its position, so it is chosen by letter;
      // Enter would take whichever came first.
      h.Type("t");
      EXPECT_EQ(m.Run().key, 2u) << row << "," << col;
      m.Erase();
      EXPECT_EQ(h.console().SaveScreen(), before) << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace stockhand
