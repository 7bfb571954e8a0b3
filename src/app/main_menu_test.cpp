/*
 * Drives single passes of MainMenu with queued keys and checks the screen cells, the actions run,
 * the clock and the sounds that follow. Pass types characters, runs one pass and demands that no
 * key is left; extended keys are queued with h_.Press before it, so they are read first. The names
 * in ran_ show which slots were called, and menu_running shows whether the caller would go round
 * again. Passes within a test share one context, so a password set in one still guards the next.
 */
#include "app/main_menu.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "app/app_fixture.h"
#include "kit/fake_printer.h"
#include "shell/password_store.h"

namespace stockhand {
namespace {

class MainMenuTest : public AppFixture, public ::testing::Test {
 protected:
  MainMenuTest() {
    ctx_.version_text = "1.1";
    ctx_.menu_running = true;
  }
  // One pass with `keys` typed; every key must have been used.
  void Pass(std::string_view keys) {
    h_.Type(keys);
    MainMenu(ctx_);
    // A key left over would mean that the pass ended early, and the next pass would read it.
    EXPECT_EQ(h_.backend().keys_left(), 0u) << keys;
  }
  void SetPassword(std::string_view entry) {
    // On failure this returns from the helper only; the calling test goes on.
    ASSERT_TRUE(MakeCheckValue(entry, &ctx_.password.current));
  }
};

TEST_F(MainMenuTest, HeaderMenuAndHelpStandWhereTheyBelong) {
  Pass("q");
  // Four title rows, white on magenta across the whole row, texts centred.
  struct Title {
    int row;
    std::string text;
    int col;
  };
  // An odd remainder puts the extra blank on the left: row 1 has 27 characters, which leaves 53
  // blanks, 27 before the text and 26 after it, so the text starts at column 28.
  const Title titles[] = {{1, ">>>>   Stockhand(tm)   <<<<", 28},
                          {2, "Retail Sale and Inventory Control System", 21},
                          {3, "KVX Counter Software", 31},
                          {4, "Linux Edition    ver. 1.1", 29}};
  for (const Title& t : titles) {
    EXPECT_EQ(ShownText(t.row, t.col, static_cast<int>(t.text.size())), t.text) << t.row;
    EXPECT_EQ(ShownText(t.row, 1, t.col - 1), std::string(t.col - 1, ' ')) << t.row;
    // 0x5F is background 5 times 16 plus foreground 15; columns 1 and 80 show that the colour
    // reaches both edges.
    for (int col : {1, t.col, 80}) EXPECT_EQ(ShownAttr(t.row, col), 0x5F) << t.row << "," << col;
  }
  // The box: double frame, top-left corner at column 23, row 7, in the frame colour.
  EXPECT_EQ(h_.backend().shown()[CellIndex(7, 23)], (Cell{201, 0x0E}));
  EXPECT_EQ(h_.backend().shown()[CellIndex(7, 24)], (Cell{205, 0x0E}));
  EXPECT_EQ(h_.backend().shown()[CellIndex(8, 23)], (Cell{186, 0x0E}));
  // Ten items on rows 8 to 17 put the lower corner on row 18, so a change in the number of items
  // moves it.
  EXPECT_EQ(h_.backend().shown()[CellIndex(18, 23)], (Cell{200, 0x0E}));
  int row = 8;
  for (const MainMenuItem& item : kMainMenuItems) {
    EXPECT_EQ(ShownText(row, 25, static_cast<int>(item.text.size())), item.text) << row;
    bool current = row == 8;
    EXPECT_EQ(ShownAttr(row, 25), current ? 0x1E : 0x0B) << "selection letter, row " << row;
    EXPECT_EQ(ShownAttr(row, 26), current ? 0x1E : 0x03) << "item text, row " << row;
    ++row;
  }
  EXPECT_EQ(ShownText(24, 1, 52), "Allows operator to recall parts and produce receipts");
  EXPECT_EQ(ShownAttr(24, 1), 0x0B);
  EXPECT_EQ(ShownText(25, 1, 35), "Push F7 to assign/change passwords ");
  EXPECT_EQ(ShownAttr(25, 1), 0x07);
  EXPECT_EQ(ShownAttr(25, 80), 0x07);
}

TEST_F(MainMenuTest, FirstLettersChooseTheirItemsInEitherCase) {
  struct Case {
    char letter;
    const char* ran;  // nullptr: Quit
  };
  // The letter m is left out because its choice opens the settings screen directly and calls no
  // slot; it has a test of its own.
  const Case cases[] = {{'s', "search"},    {'a', "add-edit"},   {'d', "delete"},
                        {'r', "reorder:1"}, {'i', "inventory"},  {'e', "erased"},
                        {'n', "no-sale"},   {'t', "typewriter"}, {'q', nullptr}};
  for (const Case& c : cases) {
    for (char letter : {c.letter, static_cast<char>(c.letter - 'a' + 'A')}) {
      ran_.clear();
      ctx_.menu_running = true;
      // MainMenu sets the mode to 1 before it dispatches; starting from 7 keeps the 1 of an
      // earlier pass from hiding a missing reset.
      ctx_.mode_value = 7;
      Pass(std::string(1, letter));
      if (c.ran == nullptr) {
        EXPECT_TRUE(ran_.empty());
        EXPECT_FALSE(ctx_.menu_running) << letter;
      } else {
        EXPECT_EQ(ran_, std::vector<std::string>{c.ran}) << letter;
        EXPECT_TRUE(ctx_.menu_running) << letter;
      }
    }
  }
}

TEST_F(MainMenuTest, LettersThatBeginNoItemAreIgnored) {
  // None of the first six characters begins an item, so the menu stays open through them and needs
  // the q to end the pass.
  Pass("xzbj1 q");
  EXPECT_TRUE(ran_.empty());
  EXPECT_FALSE(ctx_.menu_running);
  EXPECT_TRUE(h_.backend().bells().empty());
}

TEST_F(MainMenuTest, ArrowsAndEnterChooseAndEachPassStartsAtTheTop) {
  h_.Press(ExtendedKey(kScanDown));
  h_.Press(ExtendedKey(kScanDown));
  Pass("\r");
  EXPECT_EQ(ran_, std::vector<std::string>{"delete"});
  // Enter alone now gives the first item; had the menu kept its place, delete would run twice.
  Pass("\r");
  EXPECT_EQ(ran_, (std::vector<std::string>{"delete", "search"}));
  h_.Press(ExtendedKey(kScanUp));  // wraps round to the last item
  Pass("\r");
  EXPECT_FALSE(ctx_.menu_running);
}

TEST_F(MainMenuTest, EscBeepsAndTheMenuComesBack) {
  Pass("\x1b");
  EXPECT_TRUE(ctx_.menu_running);
  EXPECT_EQ(h_.backend().bells().size(), 1u);
  EXPECT_TRUE(ran_.empty());
}

TEST_F(MainMenuTest, F5WithoutABillFlashesNoBillsOnFile) {
  h_.Press(ExtendedKey(kScanF5));
  MainMenu(ctx_);
  EXPECT_EQ(ShownText(25, 1, 17), "No bills on file ");
  EXPECT_EQ(ShownAttr(25, 1), 12);
  EXPECT_EQ(h_.now(), 4110) << "about four seconds";
  EXPECT_TRUE(ctx_.menu_running);
}

TEST_F(MainMenuTest, F8WithoutABillDoesNothingVisible) {
  h_.Press(ExtendedKey(kScanF8));
  MainMenu(ctx_);
  EXPECT_TRUE(ctx_.menu_running);
  EXPECT_TRUE(h_.backend().tones().empty());
  EXPECT_TRUE(h_.backend().bells().empty());
  // A clock still at 0 shows that no message was held on the screen.
  EXPECT_EQ(h_.now(), 0);
  EXPECT_EQ(h_.RowText(25).substr(0, 34), "Push F7 to assign/change passwords");
}

TEST_F(MainMenuTest, HeldBillSlotsTakeF5F8AndTheNotice) {
  ctx_.slots.print_held_bill = Note("print-bill");
  ctx_.slots.drop_held_bill = Note("drop-bill");
  ctx_.slots.bills_waiting_notice = [this](AppContext& c) {
    ran_.push_back("notice");
    c.shell.console.WriteAt(6, 1, "Bills waiting to print", 0xF0);
  };
  h_.Press(ExtendedKey(kScanF5));
  MainMenu(ctx_);
  h_.Press(ExtendedKey(kScanF8));
  MainMenu(ctx_);
  // The notice comes before each action because a pass draws it before it reads a key.
  EXPECT_EQ(ran_, (std::vector<std::string>{"notice", "print-bill", "notice", "drop-bill"}));
  EXPECT_EQ(ShownText(6, 1, 22), "Bills waiting to print");
}

TEST_F(MainMenuTest, GuardedItemsOpenAtOnceWithoutAPassword) {
  // Without a password the gate reads no keys, so one letter is the whole input of a pass.
  for (const char* letter : {"a", "d"}) Pass(letter);
  EXPECT_EQ(ran_, (std::vector<std::string>{"add-edit", "delete"}));
}

TEST_F(MainMenuTest, GuardedItemsNeedThePasswordAndRefuseSilently) {
  SetPassword("SHOP");
  struct Case {
    const char* keys;
    bool opens;
  };
  // The first letter picks the item and the rest answers the password prompt. Case does not
  // matter, but an empty entry and one with a letter too many, such as shops, are refused.
  const Case cases[] = {{"ashop\r", true}, {"aSHOP\r", true}, {"awrong\r", false},
                        {"a\r", false},    {"dShOp\r", true}, {"dshops\r", false}};
  for (const Case& c : cases) {
    ran_.clear();
    Pass(c.keys);
    EXPECT_EQ(ran_.size(), c.opens ? 1u : 0u) << c.keys;
    EXPECT_TRUE(h_.backend().tones().empty()) << "a refusal has no message";
  }
}

TEST_F(MainMenuTest, MiscellaneousFunctionsOpensTheSettingsBehindTheGate) {
  SetPassword("SHOP");
  Pass("mnope\r");
  // The prompt overwrote title row 3 and is still there, since the end of a pass does not redraw
  // the header.
  EXPECT_EQ(ShownText(3, 1, 50), "Please enter the password to access this function ");
  h_.Type("mshop\r");
  h_.Press(CharKey(kKeyEsc));  // leaves the settings screen without a change
  MainMenu(ctx_);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  EXPECT_NE(ShownText(1, 1, 80).find("Miscellaneous Assignments"), std::string::npos);
  EXPECT_EQ(access((dir_.path() + "/CLASS.KVX").c_str(), F_OK), -1) << "Esc saved nothing";
}

TEST_F(MainMenuTest, F7SetsThePasswordThatThenGuards) {
  // Queued ahead of the letters, so that abc answers the password question; at the menu its a
  // would pick Add or Edit Parts.
  h_.Press(ExtendedKey(kScanF7));
  Pass("abc\r");
  EXPECT_TRUE(ctx_.password.current.IsSet());
  EXPECT_TRUE(PasswordMatches(ReadPasswordFile(ctx_.password.path), "ABC"));
  Pass("dabc\r");
  EXPECT_EQ(ran_, std::vector<std::string>{"delete"});
}

TEST_F(MainMenuTest, ChoicesOutsideTheTable) {
  struct Case {
    uint32_t item;
    uint8_t last;
    uint32_t choice;
  };
  // A special last key overrides the item, so 27 turns item 3 into Escape, while Enter (13) lets
  // item 30 through unchanged.
  const Case cases[] = {{3, 27, kChoiceEscape},
                        {3, 128 + kScanF7, kChoiceChangePassword},
                        {1, 128 + kScanF5, kChoicePrintBill},
                        {1, 128 + kScanF8, kChoiceDropBill},
                        {30, 13, 30},
                        {9, 'q', 9}};
  for (const Case& c : cases) EXPECT_EQ(MenuChoice(c.item, c.last), c.choice) << int(c.last);

  // No case has the number 77, so this reaches the default branch.
  DispatchChoice(ctx_, 77);
  const std::string said = "Invalid keystroke detected, contact KVX as soon as possible ";
  EXPECT_EQ(ShownText(25, 1, static_cast<int>(said.size())), said);
  EXPECT_EQ(ShownAttr(25, 1), 12);
  EXPECT_TRUE(ran_.empty());
}

TEST_F(MainMenuTest, TypewriterItemPrintsOnTheContextsPortsAndReturnsToTheMenu) {
  AppContext ctx(h_.console(), dir_.path());
  ctx.version_text = "1.1";
  auto fake = std::make_unique<FakePrinter>();
  FakePrinter& lpt1 = *fake;
  ctx.printers.SetPort(kLpt1, std::move(fake));
  ctx.printers.SetPort(kLpt2, std::make_unique<FakePrinter>());
  ctx.typewriter.left_margin = 3;  // kept from an earlier use
  ctx.typewriter.line_length = 40;
  h_.Type("tHi\x1b");
  MainMenu(ctx);
  EXPECT_EQ(h_.backend().keys_left(), 0u);
  // The length 18 is given because the text holds zero bytes, where a plain literal would end. The
  // literal is split between \x1b and 8 because 8 is a hexadecimal digit and would be read into
  // the escape. Left margin 3 gives the two blanks before Hi.
  EXPECT_EQ(lpt1.bytes(), std::string("\x1b@\0\x1b"
                                      "8\0  Hi\r\n\x1b"
                                      "8\0\x1b@\0",
                                      18));
  EXPECT_TRUE(ctx.menu_running);
  h_.Type("q");
  MainMenu(ctx);
  EXPECT_EQ(ShownText(16, 25, 28), "Typewriter Emulator Function");
}

}  // namespace
}  // namespace stockhand
