#include "kit/entry_screen.h"

#include <gtest/gtest.h>

#include "decimal/decimal_test_support.h"
#include "kit/decimal_field.h"
#include "kit/headless.h"
#include "kit/strings.h"

namespace stockhand {
namespace {

// A small form in the store's style: a part number, a location, two integers and a byte.
class EntryScreenTest : public ::testing::Test {
 protected:
  EntryScreenTest() : screen(h.console()) {
    screen.SetColours(0x0F, 0x1F, 0x3E, 0x3E);
    screen.SetDelimiters('[', ']', 0x17);
    screen.SetHelpHook([this](int field) { helped.push_back(field); });
    screen.SetErrorHook([this](int code, const std::string& message) {
      errors.push_back({code, message});
    });
    screen.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
    EXPECT_EQ(screen.AddTextField("Part Number: ", 4, 1, std::string(20, '!'), 4, 16, 20, &part),
              0);
    EXPECT_EQ(screen.AddTextField("Part Location:  ", 4, 38, "", 4, 56, 10, &location), 1);
    EXPECT_EQ(screen.AddIntegerField("Quantity:", 11, 1, "######", 11, 21, &quantity, 0, 0), 2);
    EXPECT_EQ(screen.AddIntegerField("Reorder:", 12, 1, "######", 12, 21, &reorder, -1, 500), 3);
    EXPECT_EQ(screen.AddByteField("Width ", 21, 10, "XXX", 21, 65, &width, 10, 255), 4);
  }

  void Keys(std::initializer_list<PcKey> keys) {
    for (PcKey k : keys) h.Press(k);
  }
  static PcKey Ext(uint8_t scan) { return ExtendedKey(scan); }
  static PcKey Ch(uint8_t ch) { return CharKey(ch); }

  HeadlessConsole h;
  EntryScreen screen;
  std::string part = "1-ABC";
  std::string location = "SHELF 4";
  int16_t quantity = 12;
  int16_t reorder = 3;
  uint8_t width = 80;
  std::vector<int> helped;
  std::vector<std::pair<int, std::string>> errors;
};

TEST_F(EntryScreenTest, DrawsPromptsDelimitersAndFields) {
  h.Press(Ch(kKeyEsc));
  screen.Edit(0);
  EXPECT_EQ(h.Text(4, 1, 13), "Part Number: ");
  EXPECT_EQ(h.Attr(4, 1), 0x0F);
  EXPECT_EQ(h.At(4, 15), (Cell{'[', 0x17}));
  EXPECT_EQ(h.At(4, 36), (Cell{']', 0x17}));
  EXPECT_EQ(h.Text(4, 16, 20), "1-ABC               ");
  EXPECT_EQ(h.Attr(4, 16), 0x1F);
  EXPECT_EQ(h.Text(11, 21, 6), "    12");  // numbers right-aligned
  EXPECT_EQ(h.Text(21, 65, 3), " 80");
}

TEST_F(EntryScreenTest, FieldBeingEditedIsInTheEditingColourWithTheCursorOnIt) {
  h.Press(Ch(kKeyEnter));
  h.PressAt(100, Ch(kKeyEsc));
  // Inspect the screen at the moment field 1 waits for its key.
  screen.SetCheckHook([&](int field, int) {
    if (field == 1) {
      EXPECT_EQ(h.backend().shown()[CellIndex(4, 56)].attr, 0x3E);
      EXPECT_EQ(h.backend().shown()[CellIndex(4, 16)].attr, 0x1F);
      EXPECT_EQ(h.backend().cursor_row(), 4);
      EXPECT_EQ(h.backend().cursor_col(), 56);
    }
    return true;
  });
  EXPECT_EQ(screen.Edit(0), kCmdAbandon);
  EXPECT_EQ(screen.current_field(), 1);
  EXPECT_EQ(h.Attr(4, 56), 0x1F);  // back to the field colour once left
}

TEST_F(EntryScreenTest, ExitCommands) {
  struct Case {
    PcKey key;
    int command;
  };
  const Case cases[] = {
      {Ch(kKeyCtrlEnter), kCmdAccept}, {Ch(kKeyEsc), kCmdAbandon},     {Ext(kScanEnd), kCmdEnd},
      {Ext(kScanPgUp), kCmdPageUp},    {Ext(kScanPgDn), kCmdPageDown},
  };
  for (const Case& c : cases) {
    h.Press(c.key);
    EXPECT_EQ(screen.Edit(2), c.command) << int(c.key.ch) << "/" << int(c.key.scan);
    EXPECT_EQ(screen.current_field(), 2);
  }
  screen.BindKey(Ext(kScanF2), 60);
  h.Press(Ext(kScanF2));
  EXPECT_EQ(screen.Edit(0), 60);
}

TEST_F(EntryScreenTest, TypingGoesThroughThePicture) {
  Keys({Ch(CtrlKey('Y')), Ch('1'), Ch('-'), Ch('a'), Ch(0x81), Ch('x'), Ch(kKeyEnter)});
  Keys({Ch(CtrlKey('Y')), Ch('b'), Ch('i'), Ch('n'), Ch(' '), Ch('7'), Ch(kKeyCtrlEnter)});
  EXPECT_EQ(screen.Edit(0), kCmdAccept);
  EXPECT_EQ(part, "1-A\x9AX");   // "!" upper-cases, also the accented letter
  EXPECT_EQ(location, "bin 7");  // empty picture: any character as typed
  EXPECT_EQ(helped, (std::vector<int>{0, 1}));
}

TEST_F(EntryScreenTest, NumberPositionsRefuseLettersWithABeep) {
  Keys({Ch('4'), Ch('x'), Ch('2'), Ch(kKeyCtrlEnter)});
  EXPECT_EQ(screen.Edit(2), kCmdAccept);
  EXPECT_EQ(quantity, 42);
  EXPECT_EQ(h.backend().bells().size(), 1u);
  // A refused first key leaves the number as it was.
  Keys({Ch('q'), Ch(kKeyCtrlEnter)});
  EXPECT_EQ(screen.Edit(2), kCmdAccept);
  EXPECT_EQ(quantity, 42);
  EXPECT_EQ(h.Text(11, 21, 6), "    42");
}

TEST_F(EntryScreenTest, FirstKeyReplacesANumberButNotAText) {
  Keys({Ch('7'), Ch(kKeyEnter)});  // quantity "    12" becomes "7"
  Keys({Ch('9'), Ch(kKeyCtrlEnter)});
  EXPECT_EQ(screen.Edit(2), kCmdAccept);
  EXPECT_EQ(quantity, 7);
  EXPECT_EQ(reorder, 9);
  Keys({Ch('Z'), Ch(kKeyCtrlEnter)});  // text: typed over the first character only
  screen.Edit(0);
  EXPECT_EQ(part, "Z-ABC");
}

TEST_F(EntryScreenTest, IntegerRangesAndBadNumbers) {
  struct Case {
    const char* typed;
    int field;
    int code;   // -1: accepted
    int value;  // the variable afterwards
  };
  const Case cases[] = {
      {"-32768", 2, -1, -32768}, {"32767", 2, -1, 32767}, {"-1", 3, -1, -1},   {"500", 3, -1, 500},
      {"501", 3, 5, 3},          {"-2", 3, 5, 3},         {"40000", 2, 5, 12}, {"1.5", 2, 4, 12},
      {"-", 2, 4, 12},           {"1 2", 2, 4, 12},       {" +8 ", 2, -1, 8},
  };
  for (const Case& c : cases) {
    quantity = 12;
    reorder = 3;
    errors.clear();
    h.Type(c.typed);
    h.Press(Ch(kKeyCtrlEnter));
    if (c.code >= 0) {
      h.Press(Ch(kKeyEsc));  // the operator is kept in the field; Esc gets out
      EXPECT_EQ(screen.Edit(c.field), kCmdAbandon) << c.typed;
      ASSERT_EQ(errors.size(), 1u) << c.typed;
      EXPECT_EQ(errors[0].first, c.code) << c.typed;
      EXPECT_EQ(errors[0].second,
                c.code == 4 ? "Invalid number format." : "Number is out of range.");
    } else {
      EXPECT_EQ(screen.Edit(c.field), kCmdAccept) << c.typed;
      EXPECT_TRUE(errors.empty()) << c.typed;
    }
    EXPECT_EQ(c.field == 2 ? quantity : reorder, c.value) << c.typed;
  }
}

TEST_F(EntryScreenTest, ByteRange) {
  const std::pair<const char*, int> cases[] = {
      {"10", -1}, {"255", -1}, {"9", 5}, {"256", 5}, {"-1", 5}, {"ab", 4},
  };
  for (const auto& [typed, code] : cases) {
    errors.clear();
    h.Type(typed);
    h.Press(Ch(kKeyCtrlEnter));
    if (code >= 0) h.Press(Ch(kKeyEsc));
    screen.Edit(4);
    if (code < 0) {
      EXPECT_TRUE(errors.empty()) << typed;
      EXPECT_EQ(width, std::atoi(typed));
    } else {
      ASSERT_EQ(errors.size(), 1u) << typed;
      EXPECT_EQ(errors[0].first, code) << typed;
    }
  }
}

TEST_F(EntryScreenTest, ErrorKeepsTheTypedTextForCorrection) {
  // 501 is refused; Backspace twice and "0" give 50, which is kept.
  Keys({Ch('5'), Ch('0'), Ch('1'), Ch(kKeyEnter), Ch(kKeyBackspace), Ch(kKeyBackspace), Ch('0'),
        Ch(kKeyCtrlEnter)});
  EXPECT_EQ(screen.Edit(3), kCmdAccept);
  EXPECT_EQ(reorder, 50);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].first, 5);
  EXPECT_EQ(helped, (std::vector<int>{3}));  // never left the field in between
}

TEST_F(EntryScreenTest, EscDropsWhatWasTypedInTheField) {
  Keys({Ch(kKeyEnter), Ch(CtrlKey('Y')), Ch('Q'), Ch(kKeyEsc)});
  EXPECT_EQ(screen.Edit(0), kCmdAbandon);
  EXPECT_EQ(location, "SHELF 4");
  EXPECT_EQ(h.Text(4, 56, 10), "SHELF 4   ");
}

TEST_F(EntryScreenTest, MovingBetweenFieldsSkipsProtectedOnesAndWraps) {
  screen.SetProtected(1, true);
  screen.SetGrey(3, true);
  Keys({Ch(kKeyEnter), Ch(kKeyEnter), Ch(kKeyEnter), Ext(kScanUp), Ext(kScanUp), Ext(kScanDown),
        Ch(kKeyTab), Ext(kScanShiftTab), Ext(kScanCtrlHome), Ext(kScanCtrlEnd), Ch(kKeyEsc)});
  screen.Edit(1);  // starts on the protected field 1: moves on to 2
  // Editable: 0, 2, 4. Enter x3, Up x2, Down, Tab, Shift+Tab, Ctrl+Home, Ctrl+End.
  EXPECT_EQ(helped, (std::vector<int>{2, 4, 0, 2, 0, 4, 0, 2, 0, 0, 4}));
}

TEST_F(EntryScreenTest, GreyFieldsAreDrawnInAttribute7) {
  screen.SetGrey(2, true);
  h.Press(Ch(kKeyEsc));
  screen.Edit(0);
  EXPECT_EQ(h.Attr(11, 1), 0x07);
  EXPECT_EQ(h.Attr(11, 20), 0x07);
  EXPECT_EQ(h.Attr(11, 21), 0x07);
  EXPECT_EQ(h.Attr(12, 1), 0x0F);
  EXPECT_TRUE(screen.IsProtected(2));
}

TEST_F(EntryScreenTest, CheckHookCancelsAndChoosesTheField) {
  std::vector<std::pair<int, int>> checked;
  screen.SetCheckHook([&](int field, int command) {
    checked.push_back({field, command});
    if (field == 1 && command == kCmdNextField && location == "BAD") {
      screen.SetNextField(0);
      return false;
    }
    return field != 4 || command != kCmdAbandon;  // Esc on field 4 is refused once
  });
  Keys({Ch(kKeyEnter), Ch(CtrlKey('Y')), Ch('B'), Ch('A'), Ch('D'), Ch(kKeyEnter)});
  Keys({Ext(kScanEnd)});
  EXPECT_EQ(screen.Edit(0), kCmdEnd);
  EXPECT_EQ(screen.current_field(), 0);
  EXPECT_EQ(location, "BAD");  // stored before the check ran
  const std::vector<std::pair<int, int>> want = {
      {0, kCmdNextField}, {1, kCmdNextField}, {0, kCmdEnd}};
  EXPECT_EQ(checked, want);
}

TEST_F(EntryScreenTest, CheckHookSeesEscAndMayKeepTheOperator) {
  int escapes = 0;
  screen.SetCheckHook([&](int, int command) {
    if (command == kCmdAbandon) ++escapes;
    return escapes != 1 || command != kCmdAbandon;
  });
  Keys({Ch(kKeyEsc), Ch(kKeyEsc)});
  EXPECT_EQ(screen.Edit(4), kCmdAbandon);
  EXPECT_EQ(escapes, 2);
}

TEST_F(EntryScreenTest, CallbacksMayChangeProtectionWhileEditing) {
  screen.SetCheckHook([&](int field, int) {
    if (field == 0) screen.SetProtected(1, true);
    return true;
  });
  Keys({Ch(kKeyEnter), Ch(kKeyEsc)});
  screen.Edit(0);
  EXPECT_EQ(screen.current_field(), 2);
}

TEST_F(EntryScreenTest, ExitCommandStandsWhenTheCheckProtectsEveryField) {
  // A form that locks itself once accepted still reports the accept (and End) it was given.
  screen.SetCheckHook([&](int, int command) {
    if (command >= kFirstExitCommand) {
      for (int i = 0; i < screen.field_count(); ++i) screen.SetProtected(i, true);
    }
    return true;
  });
  const std::pair<PcKey, int> cases[] = {
      {Ch(kKeyCtrlEnter), kCmdAccept}, {Ext(kScanEnd), kCmdEnd}, {Ext(kScanPgDn), kCmdPageDown}};
  for (const auto& [key, command] : cases) {
    for (int i = 0; i < screen.field_count(); ++i) screen.SetProtected(i, false);
    Keys({Ch(kKeyEnter), key});
    EXPECT_EQ(screen.Edit(0), command) << command;
    EXPECT_EQ(screen.current_field(), 1) << command;
  }
  // A moving command with nothing left to move to still ends the edit as abandoned.
  for (int i = 0; i < screen.field_count(); ++i) screen.SetProtected(i, false);
  screen.SetCheckHook([&](int, int) {
    for (int i = 0; i < screen.field_count(); ++i) screen.SetProtected(i, true);
    return true;
  });
  Keys({Ch(kKeyEnter)});
  EXPECT_EQ(screen.Edit(0), kCmdAbandon);
}

TEST_F(EntryScreenTest, EditingKeysInsideAField) {
  struct Case {
    std::vector<PcKey> keys;
    const char* result;
  };
  const PcKey left = Ext(kScanLeft), right = Ext(kScanRight), home = Ext(kScanHome);
  const PcKey del = Ext(kScanDel), ins = Ext(kScanIns), bs = Ch(kKeyBackspace);
  const Case cases[] = {
      {{right, right, Ch('x')}, "SHxLF 4"},
      {{right, right, ins, Ch('x')}, "SHxELF 4"},
      {{del, del}, "ELF 4"},
      {{right, right, bs}, "SELF 4"},
      {{bs}, "SHELF 4"},  // nothing before the first position
      {{right, left, left, Ch('Z')}, "ZHELF 4"},
      {{Ch(CtrlKey('Y')), Ch('q')}, "q"},
      {{Ch(CtrlKey('Y')), Ch('q'), Ch(CtrlKey('R'))}, "SHELF 4"},
      {{right, right, right, home, Ch('<')}, "<HELF 4"},
  };
  for (const Case& c : cases) {
    location = "SHELF 4";
    for (PcKey k : c.keys) h.Press(k);
    h.Press(Ch(kKeyCtrlEnter));
    screen.Edit(1);
    EXPECT_EQ(location, c.result);
  }
}

TEST_F(EntryScreenTest, FieldEndWhenEndIsNotBound) {
  EntryScreen plain(h.console());
  std::string text = "ab";
  plain.AddTextField("", 1, 1, "", 1, 2, 6, &text);
  Keys({Ext(kScanEnd), Ch('c'), Ch(kKeyCtrlEnter)});
  EXPECT_EQ(plain.Edit(0), kCmdAccept);
  EXPECT_EQ(text, "abc");
}

TEST_F(EntryScreenTest, InsertRefusedWhenTheFieldIsFull) {
  location = "0123456789";
  Keys({Ext(kScanIns), Ch('x'), Ch(kKeyCtrlEnter)});
  screen.Edit(1);
  EXPECT_EQ(location, "0123456789");
  EXPECT_EQ(h.backend().bells().size(), 1u);
}

TEST(EntryScreenSetUp, BadRangesAndTooManyFieldsAreReported) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  std::vector<std::pair<int, std::string>> errors;
  screen.SetErrorHook([&](int code, const std::string& message) {
    errors.push_back({code, message});
  });
  int16_t i = 0;
  uint8_t b = 0;
  EXPECT_EQ(screen.AddIntegerField("", 1, 1, "", 1, 5, &i, 10, 5), -1);
  EXPECT_EQ(screen.AddByteField("", 1, 1, "", 1, 5, &b, 0, 300), -1);
  EXPECT_EQ(screen.AddByteField("", 1, 1, "", 1, 5, &b, 7, 7), 0);  // equal: 0..255
  ASSERT_EQ(errors.size(), 2u);
  EXPECT_EQ(errors[0], (std::pair<int, std::string>{2, "Number is out of range."}));
  EXPECT_EQ(errors[1].first, 2);
  for (int n = 1; n < kMaxEntryFields; ++n) screen.AddByteField("", 1, 1, "", 1, 5, &b, 0, 0);
  EXPECT_EQ(screen.field_count(), kMaxEntryFields);
  EXPECT_EQ(screen.AddByteField("", 1, 1, "", 1, 5, &b, 0, 0), -1);
  EXPECT_EQ(errors.back(), (std::pair<int, std::string>{1, "Too many edit fields."}));
}

TEST(EntryScreenSetUp, NothingEditableEndsAtOnce) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  std::string t;
  screen.SetProtectNewFields(true);
  screen.AddTextField("A", 1, 1, "", 1, 3, 5, &t);
  screen.AddTextField("B", 2, 1, "", 2, 3, 5, &t);
  EXPECT_TRUE(screen.IsProtected(1));
  EXPECT_EQ(screen.Edit(0), kCmdAbandon);  // no key was needed
  EXPECT_EQ(h.Text(2, 1, 1), "B");         // the form is still shown
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST_F(EntryScreenTest, RandomKeysNeverBreakTheFieldsRules) {
  // Whatever the operator types, what the screen stores obeys each field's picture and range.
  const PcKey pool[] = {
      CharKey('a'),           CharKey('Z'),           CharKey('5'),
      CharKey('-'),           CharKey('.'),           CharKey(' '),
      CharKey(0x82),          CharKey(kKeyEnter),     CharKey(kKeyTab),
      CharKey(kKeyBackspace), CharKey(CtrlKey('Y')),  CharKey(CtrlKey('R')),
      CharKey(kKeyCtrlEnter), ExtendedKey(kScanLeft), ExtendedKey(kScanRight),
      ExtendedKey(kScanHome), ExtendedKey(kScanUp),   ExtendedKey(kScanDown),
      ExtendedKey(kScanDel),  ExtendedKey(kScanIns),  ExtendedKey(kScanShiftTab),
      ExtendedKey(kScanF1),   CharKey('9'),           CharKey('0'),
  };
  uint32_t seed = 99;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  h.backend().set_exhausted_policy(ExhaustedPolicy::kEscape);
  for (int run = 0; run < 200; ++run) {
    for (int k = 0; k < 40; ++k) h.Press(pool[next() % (sizeof(pool) / sizeof(pool[0]))]);
    const int command = screen.Edit(static_cast<int>(next() % 5));
    EXPECT_TRUE(command == kCmdAccept || command == kCmdAbandon) << command;
    EXPECT_LE(part.size(), 20u);
    EXPECT_EQ(part, UpperCaseCp437(part));
    EXPECT_LE(location.size(), 10u);
    EXPECT_GE(reorder, -1);
    EXPECT_LE(reorder, 500);
    EXPECT_GE(width, 10);
    while (h.backend().keys_left() > 0) h.console().ReadPcKey();
  }
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST(EntryScreenFields, PassingThroughValuesTooWideForTheirFieldKeepsThem) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  std::string text = "A LOCATION TOO LONG";
  int16_t number = 1000;
  screen.AddTextField("", 1, 1, "", 1, 2, 10, &text);
  screen.AddIntegerField("", 2, 1, "###", 2, 2, &number, 0, 0);
  h.Press(CharKey(kKeyEnter));
  h.Press(CharKey(kKeyEnter));
  h.Press(CharKey(kKeyEsc));
  screen.Edit(0);
  EXPECT_EQ(h.Text(1, 2, 10), "A LOCATION");
  EXPECT_EQ(text, "A LOCATION TOO LONG");
  EXPECT_EQ(number, 1000);
  // A change is stored as typed.
  h.Type("7");
  h.Press(CharKey(kKeyCtrlEnter));
  screen.Edit(1);
  EXPECT_EQ(number, 7);
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// A field kind that gets the length of its text wrong, shorter or longer than its picture.
class MisfitKind : public FieldKind {
 public:
  MisfitKind(int width, std::string shown) : picture_(Picture::AnyChars(width)), shown_(shown) {}
  const Picture& picture() const override { return picture_; }
  std::string Format() const override { return shown_; }
  FieldError Store(std::string_view text) override {
    stored.emplace_back(text);
    return FieldError::Ok();
  }
  std::vector<std::string> stored;

 private:
  Picture picture_;
  std::string shown_;
};

TEST(EntryScreenFields, AKindsTextIsHeldToItsFieldsWidth) {
  const std::pair<int, const char*> cases[] = {{6, ""}, {6, "ab"}, {3, "abcdefgh"}};
  for (const auto& [width, shown] : cases) {
    HeadlessConsole h;
    h.console().WriteAt(1, 1, std::string(80, '.'), 0x07);
    EntryScreen screen(h.console());
    auto kind = std::make_unique<MisfitKind>(width, shown);
    MisfitKind* seen = kind.get();
    screen.AddField("", 1, 1, 1, 10, std::move(kind));
    // The first "z" changes the text in every case, so that the field is stored.
    for (PcKey k :
         {CharKey('z'), ExtendedKey(kScanEnd), CharKey('z'), ExtendedKey(kScanRight),
          ExtendedKey(kScanIns), CharKey('y'), ExtendedKey(kScanDel), CharKey(kKeyCtrlEnter)}) {
      h.Press(k);
    }
    EXPECT_EQ(screen.Edit(0), kCmdAccept);
    ASSERT_EQ(seen->stored.size(), 1u);
    EXPECT_EQ(seen->stored[0].size(), static_cast<size_t>(width)) << shown;
    EXPECT_EQ(h.Text(1, 9, 1), ".");  // nothing drawn outside the field
    EXPECT_EQ(h.Text(1, 10 + width, 1), ".") << shown;
  }
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST(EntryScreenFields, FieldsAnywhereOnOrOffTheScreenStillEdit) {
  // Prompts and fields at any position, far off the screen included, are clipped where drawn
  // and still take what is typed.
  const int positions[] = {INT32_MIN, -5, 0, 1, 25, 26, 79, 80, 81, INT32_MAX};
  for (int row : positions) {
    for (int col : positions) {
      HeadlessConsole h;
      EntryScreen screen(h.console());
      screen.SetDelimiters('[', ']', 0x17);
      std::string text = "old";
      screen.AddTextField("Prompt:", row, col, "", row, col, 8, &text);
      h.Type("new");
      h.Press(CharKey(kKeyCtrlEnter));
      EXPECT_EQ(screen.Edit(0), kCmdAccept) << row << "," << col;
      EXPECT_EQ(text, "new") << row << "," << col;
    }
  }
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

using testing_support::FromHex;
using testing_support::Num;

// Every kind of field, holding a value its field cannot show exactly: entered and left without
// typing, by every command that leaves a field, the variable keeps its bytes. Before, the shown
// text was read back: 7.25 in a one-place field became 7.3, a text lost its trailing blanks.
TEST(EntryScreenFields, LeavingAFieldUnchangedKeepsTheVariablesBytes) {
  struct Values {
    std::string text = "BIN 4   ";                  // trailing blanks
    std::string long_text = "A LOCATION TOO LONG";  // cut to 10 on the screen
    int16_t integer = 1000;                         // too wide for "###"
    uint8_t byte = 200;
    Decimal tax = FromHex("40 00 00 00 00 00 00 00 50 72");  // 7.25, shown as 7.3
    Decimal price = Num("12.3456");                          // shown as 12.35
    Decimal wide = Num("1234567.891");                       // too wide for its field
  };
  const PcKey leaving[] = {CharKey(kKeyEnter),   CharKey(kKeyTab),           ExtendedKey(kScanDown),
                           ExtendedKey(kScanUp), ExtendedKey(kScanShiftTab), CharKey(kKeyCtrlEnter),
                           ExtendedKey(kScanEnd)};
  for (int field = 0; field < 7; ++field) {
    for (PcKey leave : leaving) {
      HeadlessConsole h;
      EntryScreen screen(h.console());
      std::vector<int> errors;
      screen.SetErrorHook([&](int code, const std::string&) { errors.push_back(code); });
      screen.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
      Values v;
      screen.AddTextField("", 1, 1, "", 1, 2, 10, &v.text);
      screen.AddTextField("", 2, 1, "", 2, 2, 10, &v.long_text);
      screen.AddIntegerField("", 3, 1, "###", 3, 2, &v.integer, 0, 0);
      screen.AddByteField("", 4, 1, "XXX", 4, 2, &v.byte, 10, 255);
      AddDecimalField(screen, "", 5, 1, "######", 5, 2, &v.tax, Num("0"), Num("100"), 1);
      AddDecimalField(screen, "", 6, 1, "######.##", 6, 2, &v.price, {}, {}, 0);
      AddDecimalField(screen, "", 7, 1, "#####.##", 7, 2, &v.wide, {}, {}, 0);
      // Moving the cursor and toggling insert change no text; Ctrl+R after typing brings the
      // entered text back.
      for (PcKey k : {ExtendedKey(kScanRight), ExtendedKey(kScanLeft), ExtendedKey(kScanIns),
                      CharKey('9'), CharKey(CtrlKey('R')), leave, CharKey(kKeyEsc)}) {
        h.Press(k);
      }
      screen.Edit(field);
      const Values before;
      const std::string where = std::to_string(field) + " key " + std::to_string(leave.Code());
      EXPECT_TRUE(errors.empty()) << where;
      EXPECT_EQ(v.text, before.text) << where;
      EXPECT_EQ(v.long_text, before.long_text) << where;
      EXPECT_EQ(v.integer, before.integer) << where;
      EXPECT_EQ(v.byte, before.byte) << where;
      EXPECT_TRUE(DecimalSameBytes(v.tax, before.tax)) << where;
      EXPECT_TRUE(DecimalSameBytes(v.price, before.price)) << where;
      EXPECT_TRUE(DecimalSameBytes(v.wide, before.wide)) << where;
      EXPECT_EQ(h.Text(5, 2, 6), "   7.3") << where;
    }
  }
}

// A changed text is still read as typed, and a number held outside its field's range is still
// refused when the operator passes through it.
TEST(EntryScreenFields, ChangedTextIsStoredAndAHeldValueOutOfRangeIsRefused) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  std::vector<int> errors;
  screen.SetErrorHook([&](int code, const std::string&) { errors.push_back(code); });
  std::string text = "BIN 4   ";
  uint8_t width = 0;  // a zeroed settings record: below the range 10..255
  Decimal tax = Num("7.25");
  screen.AddTextField("", 1, 1, "", 1, 2, 10, &text);
  screen.AddByteField("", 2, 1, "XXX", 2, 2, &width, 10, 255);
  AddDecimalField(screen, "", 3, 1, "######", 3, 2, &tax, Num("0"), Num("200"), 1);
  h.Press(ExtendedKey(kScanRight));
  h.Type("X");  // "BIN 4   " becomes "BXN 4"
  h.Press(CharKey(kKeyEnter));
  h.Press(CharKey(kKeyEnter));  // width 0 refused: the operator stays
  h.Type("80");
  h.Press(CharKey(kKeyEnter));
  h.Type("7.3");  // the shown text typed again is a value of its own
  h.Press(CharKey(kKeyCtrlEnter));
  EXPECT_EQ(screen.Edit(0), kCmdAccept);
  EXPECT_EQ(text, "BXN 4");
  EXPECT_EQ(errors, std::vector<int>{kFieldErrorOutOfRange});
  EXPECT_EQ(width, 80);
  EXPECT_TRUE(DecimalSameBytes(tax, Num("7.3")));
}

// After a refusal the next character typed starts a new number, as on entering the field:
// "100.1" refused, then "7" gives 7, not "100.17".
TEST(EntryScreenFields, ARefusedNumberIsReplacedByTheNextTypedCharacter) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  std::vector<int> errors;
  screen.SetErrorHook([&](int code, const std::string&) { errors.push_back(code); });
  Decimal tax{};
  int16_t count = 5;
  AddDecimalField(screen, "", 1, 1, "######", 1, 2, &tax, Num("0"), Num("100"), 1);
  screen.AddIntegerField("", 2, 1, "###", 2, 2, &count, 1, 99);
  for (const char* typed : {"100.1", "7"}) {
    h.Type(typed);
    h.Press(CharKey(kKeyEnter));
  }
  h.Type("123");
  h.Press(CharKey(kKeyEnter));  // refused
  h.Press(ExtendedKey(kScanLeft));
  h.Press(CharKey(kKeyBackspace));  // an editing key first: typing then edits the text
  h.Type("4");
  h.Press(CharKey(kKeyCtrlEnter));
  EXPECT_EQ(screen.Edit(0), kCmdAccept);
  EXPECT_TRUE(DecimalEqual(tax, Num("7"))) << h.Text(1, 2, 6);
  EXPECT_EQ(count, 14);  // "123" less its "2", then "4" over the "3"
  EXPECT_EQ(errors, (std::vector<int>{kFieldErrorOutOfRange, kFieldErrorOutOfRange}));
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST(EntryScreenShownWidth, WideFieldScrollsWithTheCursorInItsColumns) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  screen.SetDelimiters('[', ']', 0x17);
  std::string address;
  ASSERT_EQ(screen.AddTextField("Address: ", 5, 1, "", 5, 11, 12, &address), 0);
  screen.SetShownWidth(0, 4);
  h.console().WriteAt(5, 16, "*", 0x07);  // just past the right delimiter
  // What the operator saw when the program last waited for a key.
  auto shown = [&h](int col, int count) {
    std::string text;
    for (int c = col; c < col + count; ++c)
      text += static_cast<char>(h.backend().shown()[CellIndex(5, c)].ch);
    return text;
  };
  h.Type("ABCDEF");
  h.Press(CharKey(kKeyEsc));
  screen.Edit(0);
  // The four positions up to the cursor, which stands after the F.
  EXPECT_EQ(shown(10, 7), "[DEF ]*");
  EXPECT_EQ(h.backend().cursor_col(), 14);
  EXPECT_EQ(address, "") << "Esc keeps the variable";

  h.Type("ABCDEFGHIJKL");
  h.Press(ExtendedKey(kScanLeft));
  h.Press(CharKey(kKeyEsc));
  screen.Edit(0);
  // The view stays put while the cursor stays inside it.
  EXPECT_EQ(shown(10, 7), "[JKL ]*");
  EXPECT_EQ(h.backend().cursor_col(), 13) << "on the L";

  h.Type("ABCDEFGHIJKL");
  h.Press(ExtendedKey(kScanHome));
  h.Press(CharKey(kKeyEsc));
  screen.Edit(0);
  EXPECT_EQ(shown(10, 7), "[ABCD]*");
  EXPECT_EQ(h.backend().cursor_col(), 11);

  h.Type("ABCDEFGHIJKL");
  h.Press(CharKey(kKeyCtrlEnter));
  EXPECT_EQ(screen.Edit(0), kCmdAccept);
  EXPECT_EQ(address, "ABCDEFGHIJKL");
  EXPECT_EQ(h.Text(5, 10, 7), "[ABCD]*") << "not being edited: the start shows";
}

}  // namespace
}  // namespace stockhand
