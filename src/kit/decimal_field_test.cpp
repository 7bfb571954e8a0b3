/*
 * Drives Decimal fields through a real EntryScreen on a headless console. Keys are queued first,
 * then Edit consumes them and returns, and the tests look at the variables, the reported errors
 * and the screen text. Because Edit keeps reading until a command ends it, each queue must finish
 * with an accepted Ctrl-Enter or an Esc, unless the backend is told what to do when keys run out.
 */
#include "kit/decimal_field.h"

#include <gtest/gtest.h>

#include "kit/headless.h"

namespace stockhand {
namespace {

Decimal D(double v) {
  Decimal d{};
  DecimalFromFloat(v, d);
  return d;
}

std::string Shown(const Decimal& d, int width, int places) {
  return std::string(
      DecimalFormat(d, static_cast<uint8_t>(width), static_cast<uint8_t>(places)).view());
}

// Field 0 is the discount with a range, field 1 the price without one. The error hook collects
// each refusal in `errors`.
class DecimalFieldTest : public ::testing::Test {
 protected:
  DecimalFieldTest() : screen(h.console()) {
    screen.SetErrorHook([this](int code, const std::string& message) {
      errors.push_back({code, message});
    });
    // The discount of the part form and the sales-tax rate of the settings screen: "######"
    // with one decimal place, 0 to 100; and a price "######.##" with no range.
    EXPECT_EQ(AddDecimalField(screen, "Percent Discount:", 15, 1, "######", 15, 21, &discount, D(0),
                              D(100), 1),
              0);
    // The 0 passed for places has no effect, since the picture's two "#" after the point decide.
    EXPECT_EQ(
        AddDecimalField(screen, "Cost Price:", 21, 1, "######.##", 21, 14, &price, D(0), D(0), 0),
        1);
  }

  // Declared before `screen`, which is built on its console and so must be destroyed first.
  HeadlessConsole h;
  EntryScreen screen;
  Decimal discount = D(10);
  Decimal price = D(12.5);
  std::vector<std::pair<int, std::string>> errors;
};

// Edit draws all fields before reading a key, so Esc alone is enough to see both values.
TEST_F(DecimalFieldTest, ShowsTheValueWithThePicturesPlaces) {
  h.Press(CharKey(kKeyEsc));
  screen.Edit(0);
  EXPECT_EQ(h.Text(15, 21, 6), "  10.0");
  EXPECT_EQ(h.Text(21, 14, 9), "    12.50");
}

TEST_F(DecimalFieldTest, TypedTextIsReadAndCheckedWhenTheFieldIsLeft) {
  struct Case {
    const char* typed;
    int field;
    int code;     // -1: accepted
    double want;  // the variable afterwards
  };
  // The texts refused with code 4 use only characters the mask lets through, so it is the parser
  // that rejects them. The empty text counts as changed, because Ctrl-Y blanked the old number,
  // and is therefore parsed too.
  const Case cases[] = {
      {"12.5", 0, -1, 12.5},
      {"100", 0, -1, 100},
      {"0", 0, -1, 0},
      {".5", 0, -1, 0.5},
      {"100.5", 0, 5, 10},
      {"-1", 0, 5, 10},
      {"1-2", 0, 4, 10},
      {"-", 0, 4, 10},
      {"1.2.3", 0, 4, 10},
      {"", 0, 4, 10},
      {"99999.99", 1, -1, 99999.99},
      {"-5", 1, -1, -5},
      {"  7", 1, -1, 7},
      {"7 1", 1, 4, 12.5},
  };
  // Accepted values stay in the variables, so each case starts again from 10 and 12.5.
  for (const Case& c : cases) {
    discount = D(10);
    price = D(12.5);
    errors.clear();
    h.Press(CharKey(CtrlKey('Y')));
    h.Type(c.typed);
    h.Press(CharKey(kKeyCtrlEnter));
    // A refusal keeps Edit in the field and Esc gets it out. After an accepted text Edit has
    // already returned, and an extra Esc would be left for the next case.
    if (c.code >= 0) h.Press(CharKey(kKeyEsc));
    screen.Edit(c.field);
    const Decimal& got = c.field == 0 ? discount : price;
    EXPECT_TRUE(DecimalEqual(got, D(c.want))) << c.typed << " gave " << Shown(got, 0, 4);
    if (c.code < 0) {
      EXPECT_TRUE(errors.empty()) << c.typed;
    } else {
      ASSERT_EQ(errors.size(), 1u) << c.typed;
      EXPECT_EQ(errors[0].first, c.code) << c.typed;
      EXPECT_EQ(errors[0].second,
                c.code == 4 ? "Invalid number format." : "Number is out of range.");
    }
  }
}

// The comma and the x are each refused with a bell, and the remaining 1 and 5 make 15.
TEST_F(DecimalFieldTest, LettersAndCommasCannotBeTyped) {
  h.Type("1,5x");
  h.Press(CharKey(kKeyCtrlEnter));
  screen.Edit(0);
  EXPECT_TRUE(DecimalEqual(discount, D(15)));
  EXPECT_EQ(h.backend().bells().size(), 2u);
}

TEST_F(DecimalFieldTest, OperatorStaysInTheFieldUntilTheNumberIsGood) {
  h.Type("250");
  h.Press(CharKey(kKeyEnter));  // refused: out of range
  h.Press(CharKey(CtrlKey('Y')));
  h.Type("25");
  h.Press(CharKey(kKeyEnter));  // accepted: on to the price
  h.Press(CharKey(kKeyEsc));
  std::vector<int> helped;
  screen.SetHelpHook([&](int field) { helped.push_back(field); });
  screen.Edit(0);
  EXPECT_TRUE(DecimalEqual(discount, D(25)));
  // Help is called on entering a field, so the refused 250 does not call it a second time for
  // field 0.
  EXPECT_EQ(helped, (std::vector<int>{0, 1}));
  EXPECT_EQ(errors.size(), 1u);
  EXPECT_EQ(h.Text(15, 21, 6), "  25.0");
}

// The minimum 5 is above the maximum 1: AddField returns -1 and the hook receives code 2.
TEST(DecimalFieldSetUp, ImpossibleRangeIsRefused) {
  HeadlessConsole h;
  EntryScreen screen(h.console());
  int code = -1;
  screen.SetErrorHook([&](int c, const std::string&) { code = c; });
  Decimal d{};
  EXPECT_EQ(AddDecimalField(screen, "", 1, 1, "###", 1, 2, &d, D(5), D(1), 0), -1);
  EXPECT_EQ(code, 2);
}

TEST(DecimalFieldSetUp, EmptyPictureIsNinePositions) {
  Decimal d = D(3.25);
  const auto kind = MakeDecimalField(&d, "", D(0), D(0), 2);
  EXPECT_EQ(kind->picture().width(), 9);
  EXPECT_EQ(kind->Format(), "     3.25");
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

// The shown text has lost its last digit, so parsing it would store 1234567.8; unchanged text goes
// through Keep instead. Enter on the last field wraps to field 0, where Esc ends the edit.
TEST_F(DecimalFieldTest, PassingThroughAValueTooWideForTheFieldKeepsIt) {
  price = D(1234567.89);
  h.Press(CharKey(kKeyEnter));  // through the price field unchanged
  h.Press(CharKey(kKeyEsc));
  screen.Edit(1);
  EXPECT_EQ(h.Text(21, 14, 9), "1234567.8");
  EXPECT_TRUE(DecimalEqual(price, D(1234567.89)));
  EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace stockhand

namespace stockhand {
namespace {

TEST_F(DecimalFieldTest, RandomKeysKeepEveryValueInRangeAndEveryErrorKnown) {
  // Whatever is typed, the discount stays within 0..100 and each refusal is code 4 or 5 with
  // its message.
  const PcKey pool[] = {
      CharKey('0'),           CharKey('1'),
      CharKey('5'),           CharKey('9'),
      CharKey('.'),           CharKey('-'),
      CharKey('+'),           CharKey(' '),
      CharKey('e'),           CharKey(kKeyEnter),
      CharKey(kKeyBackspace), CharKey(CtrlKey('Y')),
      CharKey(CtrlKey('R')),  CharKey(kKeyCtrlEnter),
      ExtendedKey(kScanLeft), ExtendedKey(kScanRight),
      ExtendedKey(kScanHome), ExtendedKey(kScanDel),
      ExtendedKey(kScanIns),  ExtendedKey(kScanUp),
      ExtendedKey(kScanDown),
  };
  // A fixed seed gives the same keys on each execution, so a failure can be repeated. The unsigned
  // product wraps by definition.
  uint32_t seed = 4242;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  // Thirty random keys need not contain a Ctrl-Enter, so this policy settles what Edit reads after
  // the last one.
  h.backend().set_exhausted_policy(ExhaustedPolicy::kEscape);
  // Variables carry over from run to run, so later runs start from whatever was stored before.
  // Keys left when Ctrl-Enter ends Edit early are read off at the end.
  for (int run = 0; run < 300; ++run) {
    for (int k = 0; k < 30; ++k) h.Press(pool[next() % (sizeof(pool) / sizeof(pool[0]))]);
    errors.clear();
    const int command = screen.Edit(static_cast<int>(next() % 2));
    // Ctrl-Enter is the one key in the pool that leaves the screen; Esc is not in it.
    EXPECT_TRUE(command == kCmdAccept || command == kCmdAbandon) << command;
    EXPECT_FALSE(DecimalLess(discount, D(0))) << Shown(discount, 0, 4);
    EXPECT_FALSE(DecimalGreater(discount, D(100))) << Shown(discount, 0, 4);
    for (const auto& [code, message] : errors) {
      EXPECT_TRUE((code == 4 && message == "Invalid number format.") ||
                  (code == 5 && message == "Number is out of range."))
          << code << " " << message;
    }
    while (h.backend().keys_left() > 0) h.console().ReadPcKey();
  }
}

}  // namespace
}  // namespace stockhand
