// The part form on a headless screen: its fields and set-ups, help lines, price copying, the
// amount due and the finishing check.
#include "parts/part_form.h"

#include <gtest/gtest.h>

#include "decimal/decimal_values.h"
#include "sales/counter_fixture.h"

namespace stockhand {
namespace {

using testing::CounterFixture;

class PartFormTest : public CounterFixture, public ::testing::Test {
 protected:
  // A Search/Sell form whose after-edit step is the price and discount handling.
  PartFormResult RunSell(int next_line = 1) {
    // Constructing the form clears state_, so Prime has to run after it; values set earlier would
    // be lost.
    PartForm form(shell_, state_, PartFormUse::kSearchSell, next_line);
    Prime(state_);
    form.SetFieldCheck([&form](int field, int command) {
      // Esc gets through before the price is looked at, so the operator can leave the form with a
      // bad price in the field.
      if (command == kCmdAbandon) return true;
      if (field == kFieldPrice) return PriceFieldLeft(form);
      if (field == kFieldDiscount) {
        ComputeAmountDue(form.state());
        form.Redraw();
      }
      return true;
    });
    return form.Run();
  }
  // The part shown on the form before the operator types (what a look-up would have loaded).
  std::function<void(PartFormState&)> Prime = [](PartFormState&) {};
  // Kept outside the form, so a test can read the values after RunSell has destroyed it. The next
  // RunSell clears them.
  PartFormState state_;
};

TEST_F(PartFormTest, ThirteenFieldsAtTheirPlacesWithTitleAndNextLineNumber) {
  // Keys are queued before the form runs. Esc comes first here, so the number is still empty and
  // both quit flags are set.
  Key(CharKey(kKeyEsc));
  PartFormResult r = RunSell(7);
  EXPECT_TRUE(r.Quit);
  EXPECT_TRUE(r.QuitEmpty);
  EXPECT_EQ(Text(1, 1, 80).find(" Search/Sell Parts & Supplies"), 26u);  // 40 - 29/2 blanks
  // Background 5 in the high half and foreground 15 in the low half, the title colours of the
  // form.
  EXPECT_EQ(Attr(1, 30), 0x5F);
  // The blank after the 7 shows that nothing else stands behind the number.
  EXPECT_EQ(Text(2, 66, 2), "7 ");
  struct Place {
    int row, col;
    const char* prompt;
  };
  const Place places[] = {{4, 1, "Part Number: "},       {4, 38, "Part Location:  "},
                          {5, 1, "Description:"},         {6, 1, "Quantity Available:"},
                          {8, 1, "Reorder Quantity:"},    {8, 31, "Stock Item Flag:"},
                          {11, 1, "Quantity:"},           {13, 1, "Per Unit Price:  "},
                          {15, 1, "Percent Discount:"},   {16, 1, "Amount Due:"},
                          {21, 1, "Cost Price:"},         {21, 27, "WholeSale Price:"},
                          {21, 56, "Retail Price:"}};
  for (const Place& p : places)
    EXPECT_EQ(Text(p.row, p.col, static_cast<int>(std::string(p.prompt).size())), p.prompt);
  EXPECT_EQ(Text(13, 21, 10), "0.00      ");  // the price starts as 0.00
  EXPECT_EQ(Text(21, 71, 9), "     0.00");
  // The opening delimiter takes the column just before the field, which starts at column 16.
  EXPECT_EQ(Text(4, 15, 1), "[");
}

TEST_F(PartFormTest, EachUseProtectsAndGreysItsFields) {
  struct Case {
    PartFormUse use;
    const char* access;  // E, P or G for fields 0..12
  };
  // Each string is one column of the form's set-up table read downwards, so a change to that table
  // must be repeated here.
  const Case cases[] = {{PartFormUse::kSearchSell, "EPPPPPEEEPGGG"},
                        {PartFormUse::kAddEdit, "EEEEEEGGEGEEE"},
                        {PartFormUse::kDelete, "EGGGGGGGGGGGG"}};
  for (const Case& c : cases) {
    PartForm form(shell_, state_, c.use);
    for (int f = 0; f < kPartFieldCount; ++f) {
      const char want = c.access[f];
      EXPECT_EQ(form.screen().IsProtected(f), want != 'E') << int(c.use) << " field " << f;
      EXPECT_EQ(form.screen().IsGrey(f), want == 'G') << int(c.use) << " field " << f;
    }
    // The queued Esc ends Run at once; the colours and title are read after that.
    Key(CharKey(kKeyEsc));
    form.Run();
    if (c.use == PartFormUse::kDelete) {
      EXPECT_EQ(Attr(4, 38), 7);   // grey prompt
      EXPECT_EQ(Attr(4, 56), 7);   // grey field
      // The title has 31 characters, so it is preceded by 40 - 31/2 = 25 blanks.
      EXPECT_EQ(Text(1, 1, 80).find("**  DELETE Parts & Supplies  **"), 25u);
    }
  }
}

TEST_F(PartFormTest, HelpLinesFollowTheField) {
  // Enter after the number goes straight to the quantity, since fields 1 to 5 are protected in
  // Search/Sell. The second Enter reaches the price, where Esc ends the form.
  Keys("1-AB\r5\r");  // part number, quantity, then the price field
  Key(CharKey(kKeyEsc));
  RunSell();
  // The last help shown was the price's.
  EXPECT_EQ(Text(22, 1, 70),
            "Enter the unit price OR enter \"W\",\"C\" or \"R\" to automatically copy    ");
  EXPECT_EQ(Text(23, 1, 80), PaddedRow("the price shown in the Wholesale, Cost or Retail fields at the  "));
  EXPECT_EQ(Attr(22, 1), 3);
  EXPECT_EQ(Text(25, 1, 57), "Push \"ESC\" to abort or \"END\" to process part and continue");
  EXPECT_EQ(Attr(25, 1), 14);
  // These lines have since been overwritten by the price's help, so they are looked for in what
  // was shown earlier and not on the final screen.
  EXPECT_TRUE(Showed("Enter the full part number, including the prefix code for the manufacturer."));
  EXPECT_TRUE(Showed("Enter the quantity for this sale.  Enter a minus (\"-\") number to credit"));
}

TEST_F(PartFormTest, PriceLettersCopyThePartsPricesAndTheAmountIsDue) {
  struct Case {
    const char* price;
    const char* due;
  };
  // wholesale 8.00, retail 10.00, cost 6.00; quantity 3, discount 10
  const Case cases[] = {{"w", "21.60"},       {"W", "21.60"}, {"Wholesale", "21.60"},
                        {"r", "27.00"},       {"c", "16.20"}, {"10.00", "27.00"},
                        {"  2.5", "6.75"}};
  for (const Case& c : cases) {
    Prime = [](PartFormState& s) {
      s.CurrentPart.WholesalePrice = DecimalOf(8);
      s.CurrentPart.RetailPrice = DecimalOf(10);
      s.CurrentPart.CostPrice = DecimalOf(6);
    };
    Keys("1-AB\r3\r");
    // Ctrl-Y empties the field, which starts out holding "0.00".
    Key(CharKey(CtrlKey('Y')));
    Keys(c.price);
    Keys("\r10");
    // End is pressed while on the discount. Leaving that field runs the after-edit step, so the 10
    // percent is in the amount before the form finishes.
    Key(ExtendedKey(kScanEnd));
    PartFormResult r = RunSell();
    EXPECT_FALSE(r.Quit) << c.price;
    EXPECT_EQ(FormatDecimal(state_.AmountDue, 0, 2), c.due) << c.price;
    // Choosing a price by letter changes UnitPrice only; the text stays as the operator typed it.
    EXPECT_EQ(state_.PriceText, c.price[0] == ' ' ? "  2.5" : c.price);
  }
}

TEST_F(PartFormTest, AReturnGivesANegativeAmountAndAFullDiscountNothing) {
  Keys("1-AB\r-1\r");
  Key(CharKey(CtrlKey('Y')));
  Keys("4.00\r");
  Key(ExtendedKey(kScanEnd));
  RunSell();
  // The discount is still 0 here: 4.00 x -1 = -4.00.
  EXPECT_EQ(FormatDecimal(state_.AmountDue, 0, 2), "-4.00");
  EXPECT_EQ(Text(16, 21, 9), "    -4.00");
  Keys("1-AB\r2\r");
  Key(CharKey(CtrlKey('Y')));
  Keys("4.00\r100");
  Key(ExtendedKey(kScanEnd));
  RunSell();
  EXPECT_TRUE(DecimalIsZero(state_.AmountDue));
}

TEST_F(PartFormTest, BadPricesAreRefusedAndTheCursorStaysOnThePrice) {
  // An empty text, a decimal comma, and a word that starts with none of W, C or R.
  for (const char* bad : {"", "1,50", "abc"}) {
    Keys("1-AB\r2\r");
    Key(CharKey(CtrlKey('Y')));
    Keys(bad);
    Keys("\r");  // refused: still on the price
    // The refused text is still in the field and has to be cleared before the good price is typed.
    Key(CharKey(CtrlKey('Y')));
    Keys("3\r");
    Key(ExtendedKey(kScanEnd));
    // Forgets the previous round's messages, so the error must be shown again for this price.
    backend_.seen.clear();
    PartFormResult r = RunSell();
    EXPECT_FALSE(r.Quit) << bad;
    EXPECT_TRUE(Showed("You entered an invalid price.  Try Again")) << bad;
    // The second price counts: 2 x 3 = 6.00 with no discount.
    EXPECT_EQ(FormatDecimal(state_.AmountDue, 0, 2), "6.00") << bad;
  }
}

TEST_F(PartFormTest, ADiscountAboveAHundredIsRefusedByTheField) {
  Keys("1-AB\r2\r");
  Key(CharKey(CtrlKey('Y')));
  Keys("5\r100.5\r");
  Key(CharKey(' '));  // acknowledges the field's error
  Keys("50");
  Key(ExtendedKey(kScanEnd));
  RunSell();
  EXPECT_TRUE(Showed("Number is out of range.*** /5  Try again... PUSH ANY KEY."));
  // 2 x 5.00 at 50 percent discount; the refused 100.5 has left no trace in the amount.
  EXPECT_EQ(FormatDecimal(state_.AmountDue, 0, 2), "5.00");
}

// Only leaving the price or the discount computes the amount. With the quantity changed last, 2 x
// 5.00 = 10.00 stays, although 9 x 5.00 would be 45.00.
TEST_F(PartFormTest, ChangingTheQuantityAloneLeavesTheAmountAsItWas) {
  Keys("1-AB\r2\r");
  Key(CharKey(CtrlKey('Y')));
  Keys("5\r");  // on the discount now
  Key(ExtendedKey(kScanUp));  // leaving the discount: 10.00 due
  Key(ExtendedKey(kScanUp));  // leaving the price again: still 10.00
  Keys("9");  // quantity 9, not followed by the price or discount
  Key(ExtendedKey(kScanEnd));
  RunSell();
  EXPECT_EQ(state_.SaleQuantity, 9);
  EXPECT_EQ(FormatDecimal(state_.AmountDue, 0, 2), "10.00");
}

TEST_F(PartFormTest, FinishCheckNamesTheFaultAndAZeroQuantityComesFirst) {
  struct Case {
    const char* number;
    int16_t quantity;
    bool special;
    const char* message;  // "" accepts
  };
  // "1-" is one character short of the three required and "1-A" just long enough. The third case
  // has both faults, and the fourth shows that a special order needs no number at all.
  const Case cases[] = {
      {"1-", 2, false, "ERROR, you did not enter a complete \"Part Number\". Please try again"},
      {"1-A", 0, false, "ERROR, you entered a quantity of zero, please try again or ESC."},
      {"1-", 0, false, "ERROR, you entered a quantity of zero, please try again or ESC."},
      {"", 1, true, ""},
      {"1-A", -1, false, ""},
  };
  for (const Case& c : cases) {
    PartFormState s;
    s.EntryPartNumber = c.number;
    s.SaleQuantity = c.quantity;
    s.SpecialOrder = c.special;
    backend_.seen.clear();
    EXPECT_EQ(SellFinishCheck(shell_, s), std::string(c.message).empty()) << c.number;
    if (*c.message) {
      EXPECT_TRUE(Showed(c.message));
      // Holds for the case with both faults too: the second message replaces the first instead of
      // following it.
      EXPECT_EQ(backend_.seen.size(), 1u) << "only one message";
    }
  }
}

}  // namespace
}  // namespace stockhand
