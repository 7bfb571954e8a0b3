// A form declared as a table: every kind of binding reaches its variable, and the one routine
// that runs it honours the finishing check.
#include "kit/form_table.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"
#include "kit/headless.h"

namespace stockhand {
namespace {

// Shares one headless console, one screen and a set of bound variables among the tests. Reported
// error codes collect in errors, so a test can check exactly which ones occurred.
class FormTableTest : public ::testing::Test {
 protected:
  FormTableTest() : screen(h.console()) {
    screen.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
    screen.SetErrorHook([this](int code, const std::string&) { errors.push_back(code); });
  }
  void Table() {
    fields = {
        FormField{"Name:", 2, 1, 2, 10, "", TextBinding{&name, 8}, {"Name help", "", ""}},
        FormField{"Count:", 3, 1, 3, 10, "######", IntegerBinding{&count, 0, 99}, {}},
        FormField{"Width:", 4, 1, 4, 10, "XXX", ByteBinding{&width, 10, 255}, {}},
        FormField{"Rate:", 5, 1, 5, 10, "######", DecimalBinding{&rate, DecimalOf(0), DecimalOf(100), 1},
                  {"", "Rate help", ""}},
    };
  }

  // Must stay declared before screen, whose constructor takes this console: members are
  // initialized in order of declaration.
  HeadlessConsole h;
  EntryScreen screen;
  std::string name = "OLD";
  int16_t count = 1;
  uint8_t width = 80;
  Decimal rate{};
  std::vector<int> errors;
  std::vector<FormField> fields;
};

TEST_F(FormTableTest, EachBindingStoresIntoItsVariableInTableOrder) {
  Table();
  ASSERT_TRUE(AddFormFields(screen, fields));
  EXPECT_EQ(screen.field_count(), 4);
  // Name (replace text), Count, Width, Rate, then End.
  h.Press(CharKey(CtrlKey('Y')));
  // Ctrl+Y comes first because a text field does not clear on its first key, whereas the 4 of "42"
  // replaces the old count of 1. Each \r moves on to the next row, and End leaves Rate, the last
  // one.
  h.Type("NEW\r42\r120\r12.5");
  h.Press(ExtendedKey(kScanEnd));
  EXPECT_EQ(RunForm(screen, 0), kCmdAccept);
  EXPECT_EQ(name, "NEW");
  EXPECT_EQ(count, 42);
  EXPECT_EQ(width, 120);
  EXPECT_EQ(FormatDecimal(rate, 0, 1), "12.5");
  EXPECT_EQ(h.Text(2, 1, 5), "Name:");
  EXPECT_EQ(FormFieldHelp(fields, 0)[0], "Name help");
  EXPECT_EQ(FormFieldHelp(fields, 3)[1], "Rate help");
  // Index 9 lies past the four rows, so the help comes back empty.
  EXPECT_EQ(FormFieldHelp(fields, 9)[0], "");
}

TEST_F(FormTableTest, RangesOfTheTableAreEnforcedByTheFields) {
  Table();
  ASSERT_TRUE(AddFormFields(screen, fields));
  h.Press(CharKey(kKeyEnter));
  h.Type("100\r");  // above 99: refused, stays on Count
  // The refused "100" is still in the field, and a typed character replaces the text only just
  // after entering it. Ctrl+Y therefore clears it before the 7.
  h.Press(CharKey(CtrlKey('Y')));
  h.Type("7");
  h.Press(ExtendedKey(kScanEnd));
  EXPECT_EQ(RunForm(screen, 0), kCmdAccept);
  EXPECT_EQ(errors, std::vector<int>{kFieldErrorOutOfRange});
  EXPECT_EQ(count, 7);
}

TEST_F(FormTableTest, ARefusingFinishCheckKeepsTheFormOpenAndEscAbandons) {
  Table();
  ASSERT_TRUE(AddFormFields(screen, fields));
  int checks = 0;
  h.Press(ExtendedKey(kScanEnd));  // refused
  h.Press(ExtendedKey(kScanEnd));  // accepted
  // The first End makes checks 1, so the check refuses and editing resumes on field 0; the second
  // makes it 2 and the form is accepted.
  EXPECT_EQ(RunForm(screen, 0, [&](int field) {
              EXPECT_EQ(field, 0);
              return ++checks == 2;
            }),
            kCmdAccept);
  EXPECT_EQ(checks, 2);
  h.Press(CharKey(kKeyEsc));
  // Esc returns before the check is consulted, so one that agrees to everything still cannot turn
  // it into an accept.
  EXPECT_EQ(RunForm(screen, 1, [](int) { return true; }), kCmdAbandon);
}

TEST_F(FormTableTest, AFieldThatCannotBeAddedStopsTheTable) {
  // A minimum of 300 above a maximum of 10 fails CheckSetUp. The Name row after it is valid, so a
  // field count of 0 shows that the loop stopped at the bad row.
  fields = {FormField{"Bad:", 2, 1, 2, 10, "XXX", ByteBinding{&width, 300, 10}, {}},
            FormField{"Name:", 3, 1, 3, 10, "", TextBinding{&name, 8}, {}}};
  EXPECT_FALSE(AddFormFields(screen, fields));
  EXPECT_EQ(screen.field_count(), 0);
  EXPECT_EQ(errors, std::vector<int>{kFieldErrorBadRange});
}

}  // namespace
}  // namespace stockhand
