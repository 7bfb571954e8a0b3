/*
 * Builds and runs the part entry screen, with tables deciding what each of its three uses may edit
 * and which help is shown. The constructor clears the caller's PartFormState and binds the screen
 * fields straight to its members, so typed values land there without a copying step. Run then
 * drives the edit loop, calling the installed field check whenever a field is left and, for
 * Search/Sell, the finishing check on "done". The price step turns the typed text into UnitPrice,
 * from which the amount due is computed. The tables are indexed by field number, so their rows,
 * the field list and PartField must keep the same order.
 */
#include "parts/part_form.h"

#include "decimal/decimal_values.h"
#include "kit/keys.h"
#include "kit/strings.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr std::string_view kUpper20 = "!!!!!!!!!!!!!!!!!!!!";
constexpr std::string_view kUpper30 = "!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!";
constexpr std::string_view kWhole = "######";
// Nine columns with two decimals, so a zero price appears as five blanks and "0.00".
constexpr std::string_view kMoney = "######.##";
constexpr int kTitleFg = 15;
constexpr int kTitleBg = 5;
constexpr int kNextLineColumn = 66;

constexpr std::string_view kKeysLine = "Push \"ESC\" to abort or \"END\" to process part and continue";

// E may be edited, P protected, G protected and grey; one column per use (Search/Sell,
// Add/Edit, Delete).
enum class Access : char { E, P, G };
struct FieldSetUp {
  Access sell, edit, erase;
};
// The discount is the one field besides the part number that both Search/Sell and Add/Edit leave
// open. Delete opens the part number alone, so the data of the part about to be deleted can be
// seen but not changed.
constexpr FieldSetUp kSetUp[kPartFieldCount] = {
    {Access::E, Access::E, Access::E},  // 0 Part Number
    {Access::P, Access::E, Access::G},  // 1 Part Location
    {Access::P, Access::E, Access::G},  // 2 Description
    {Access::P, Access::E, Access::G},  // 3 Quantity Available
    {Access::P, Access::E, Access::G},  // 4 Reorder Quantity
    {Access::P, Access::E, Access::G},  // 5 Stock Item Flag
    {Access::E, Access::G, Access::G},  // 6 Quantity
    {Access::E, Access::G, Access::G},  // 7 Per Unit Price
    {Access::E, Access::E, Access::G},  // 8 Percent Discount
    {Access::P, Access::G, Access::G},  // 9 Amount Due
    {Access::G, Access::E, Access::G},  // 10 Cost Price
    {Access::G, Access::E, Access::G},  // 11 WholeSale Price
    {Access::G, Access::E, Access::G},  // 12 Retail Price
};

// kDelete leaves the switch for the last return, which gives the function a value on every path.
Access AccessOf(int field, PartFormUse use) {
  const FieldSetUp& s = kSetUp[field];
  switch (use) {
    case PartFormUse::kSearchSell:
      return s.sell;
    case PartFormUse::kAddEdit:
      return s.edit;
    case PartFormUse::kDelete:
      break;
  }
  return s.erase;
}

// Each row fills three lines, with empty strings where the text is shorter. PartFieldHelp writes
// the empty ones as well, so nothing of the previous field's help stays on the screen.
constexpr FieldHelpLines kHelp[kPartFieldCount] = {
    {"Enter the full part number, including the prefix code for the manufacturer.",
     "If the prefix is unknown, a \"pop-up\" menu will appear giving you the prefix",
     "options.  You may enter a partial number for searching (\"Search screen\" only)."},
    {"Enter the part location (i.e. the shelf or bin where you store the part.)",
     "You may leave this field blank if you desire.", ""},
    {"Enter the Description of the Part.  You may enter a partial description for",
     "\"Search mode\" (not Add/Edit or Delete) in lieu of the part number.  Enter the ",
     "first few characters of the name and push the END key for the search menu."},
    {"Enter the available quantity currently in inventory.", "", ""},
    {"Enter a quantity below which you will receive a message that it is",
     "\"Time to Reorder\".  Enter a \"-1\" if you want to disable this feature", "for this part."},
    {"Enter a number which will cause a \"stock alert\" to be generated if",
     "you sell more than this quantity in any 30 day period.  This will",
     "allow you to spot \"hot\" items and reorder them early."},
    {"Enter the quantity for this sale.  Enter a minus (\"-\") number to credit",
     "inventory with a return part.", ""},
    {"Enter the unit price OR enter \"W\",\"C\" or \"R\" to automatically copy",
     "the price shown in the Wholesale, Cost or Retail fields at the  ", "bottom of the screen"},
    {"Enter any percent discount you would like to apply to this part",
     "for this particular sale.  Push return to accept \"0\" discount", ""},
    {"Display only field", "", ""},
    {"Enter your per unit \"Cost Price\" or leave blank.", "", ""},
    {"Enter your per unit \"Wholesale Price\" or leave blank.", "", ""},
    {"Enter your per unit \"Retail Price\" or leave blank.", "", ""},
};

}  // namespace

// The whole struct is replaced by a fresh one, so a member added later is reset to its default
// without a change here. LoadedCopy is carried across by hand, and PriceText has to be set after
// the assignment, which would otherwise empty it.
void PartFormState::ClearForNewForm() {
  PartBytes keep = LoadedCopy;
  *this = PartFormState{};
  LoadedCopy = keep;
  PriceText = "0.00";
}

std::string_view PartFormTitle(PartFormUse use) {
  switch (use) {
    case PartFormUse::kSearchSell:
      return " Search/Sell Parts & Supplies";
    case PartFormUse::kAddEdit:
      return " Add/Edit Parts & Supplies";
    case PartFormUse::kDelete:
      break;
  }
  return "**  DELETE Parts & Supplies  **";
}

void PartFieldHelp(Shell& shell, int field) {
  const FieldHelpLines none{};
  // A field number outside the table gives three empty lines instead of a read past kHelp; the
  // keys line is still written.
  const FieldHelpLines& help = field >= 0 && field < kPartFieldCount ? kHelp[field] : none;
  for (int line = 0; line < 3; ++line) ShowBottomLine(shell, help[line], line, kHelpColour);
  ShowBottomLine(shell, kKeysLine, 3, kHelpKeysColour);
}

PartForm::PartForm(Shell& shell, PartFormState& state, PartFormUse use, int next_line)
    : shell_(shell), state_(state), use_(use), screen_(shell.console) {
  // The state is wiped here, so a caller that wants values on the form at the start must set them
  // after constructing it and before Run.
  state_.ClearForNewForm();
  PrepareEntryScreen(shell_, screen_);
  screen_.SetColours(kPartPromptColour, shell_.colours.field, shell_.colours.editing,
                     shell_.colours.editing);
  screen_.SetDelimiters('[', ']', shell_.colours.delimiters);
  AddFields();
  ApplySetUp();
  // Both hooks keep `this`, so the form must stay at the same address for as long as its screen is
  // in use.
  screen_.SetHelpHook([this](int field) { PartFieldHelp(shell_, field); });
  // check_ is looked up at each call, which lets SetFieldCheck come after construction. With no
  // check set, leaving a field is always allowed.
  screen_.SetCheckHook([this](int field, int command) {
    return !check_ || check_(field, command);
  });
  screen_.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
  Console& c = shell_.console;
  c.ClearScreen();
  TitleLine(shell_, 1, 1, kTitleFg, kTitleBg, PartFormTitle(use_));
  if (use_ == PartFormUse::kSearchSell) {
    c.GotoXY(kNextLineColumn, 2);
    c.ClearToEndOfRow();
    c.Write(IntToText(next_line));
  }
}

// The bindings hold pointers into state_, so the state has to outlive the form. Each entry gives
// the prompt's row and column, then the field's row and column, the picture and the binding. The
// discount carries limits of 0 and 100, so a value such as 100.5 is refused by the field itself,
// before ComputeAmountDue can use it.
void PartForm::AddFields() {
  PartRecord& p = state_.CurrentPart;
  const Decimal zero{};
  fields_ = {
      {"Part Number: ", 4, 1, 4, 16, kUpper20, TextBinding{&state_.EntryPartNumber, 20}},
      {"Part Location:  ", 4, 38, 4, 56, "", TextBinding{&p.Location, 10}},
      {"Description:", 5, 1, 5, 16, kUpper30, TextBinding{&p.Description, 30}},
      {"Quantity Available:", 6, 1, 6, 22, kWhole, IntegerBinding{&p.QuantityAvailable}},
      {"Reorder Quantity:", 8, 1, 8, 20, kWhole, IntegerBinding{&p.ReorderQuantity}},
      {"Stock Item Flag:", 8, 31, 8, 50, kWhole, IntegerBinding{&p.StockItemFlag}},
      {"Quantity:", 11, 1, 11, 21, kWhole, IntegerBinding{&state_.SaleQuantity}},
      {"Per Unit Price:  ", 13, 1, 13, 21, "", TextBinding{&state_.PriceText, 10}},
      {"Percent Discount:", 15, 1, 15, 21, kWhole,
       DecimalBinding{&p.DiscountPercent, DecimalOf(0), DecimalOf(100), 1}},
      {"Amount Due:", 16, 1, 16, 21, kMoney, DecimalBinding{&state_.AmountDue, zero, zero, 2}},
      {"Cost Price:", 21, 1, 21, 14, kMoney, DecimalBinding{&p.CostPrice, zero, zero, 2}},
      {"WholeSale Price:", 21, 27, 21, 44, kMoney,
       DecimalBinding{&p.WholesalePrice, zero, zero, 2}},
      {"Retail Price:", 21, 56, 21, 71, kMoney, DecimalBinding{&p.RetailPrice, zero, zero, 2}},
  };
  // Help is matched to fields by position and filled in before the fields are handed to the
  // screen.
  for (int f = 0; f < kPartFieldCount; ++f) fields_[static_cast<size_t>(f)].help = kHelp[f];
  AddFormFields(screen_, fields_);
}

// Needs the fields to be added already, since it counts them on the screen. P and G both protect a
// field; G alone turns it grey as well.
void PartForm::ApplySetUp() {
  for (int f = 0; f < screen_.field_count(); ++f) {
    const Access a = AccessOf(f, use_);
    screen_.SetProtected(f, a != Access::E);
    screen_.SetGrey(f, a == Access::G);
  }
}

PartFormResult PartForm::Run() {
  // Stays empty for Add/Edit and Delete, which therefore have no finishing check.
  FinishCheck finish;
  if (use_ == PartFormUse::kSearchSell)
    finish = [this](int) { return SellFinishCheck(shell_, state_); };
  const int command = RunForm(screen_, kFieldPartNumber, finish);
  PartFormResult result;
  result.Quit = command == kCmdAbandon;
  result.QuitEmpty = result.Quit && state_.EntryPartNumber.empty();
  return result;
}

// Works from UnitPrice, not PriceText, so the typed price must have been taken over first. With a
// unit price of 8.00, a quantity of 3 and 10 percent discount: 24.00 x (1 - 0.10) = 21.60. A
// negative quantity gives a negative amount, and a discount of 100 gives zero.
void ComputeAmountDue(PartFormState& state) {
  const Decimal one = DecimalOfFloat(1.0);
  const Decimal amount = state.UnitPrice * DecimalOf(state.SaleQuantity);
  const Decimal kept = one - state.CurrentPart.DiscountPercent / Hundred();
  state.AmountDue = amount * kept;
}

bool SellFinishCheck(Shell& shell, const PartFormState& state) {
  std::string_view message;
  // Two characters, such as "1-", are a prefix without a number. A special order skips this test
  // but not the one for quantity.
  if (!state.SpecialOrder && state.EntryPartNumber.size() < 3)
    message = "ERROR, you did not enter a complete \"Part Number\". Please try again";
  // Tested second so that it overwrites the number's message: with both faults present, only the
  // zero quantity is reported.
  if (state.SaleQuantity == 0)
    message = "ERROR, you entered a quantity of zero, please try again or ESC.";
  if (message.empty()) return true;
  FlashMessage(shell, message);
  return false;
}

bool PriceFieldLeft(PartForm& form) {
  PartFormState& s = form.state();
  EntryScreen& screen = form.screen();
  screen.SetProtected(kFieldPartNumber, true);
  screen.SetProtected(kFieldDescription, true);
  // Only the first character decides, in either case, so "w" and "Wholesale" both mean the
  // wholesale price. An empty text gives 0, matches no letter and goes on to be parsed as a
  // number.
  const uint8_t first = s.PriceText.empty() ? 0 : UpCaseCp437(static_cast<uint8_t>(s.PriceText[0]));
  bool good = true;
  if (first == 'W') {
    s.UnitPrice = s.CurrentPart.WholesalePrice;
  } else if (first == 'R') {
    s.UnitPrice = s.CurrentPart.RetailPrice;
  } else if (first == 'C') {
    s.UnitPrice = s.CurrentPart.CostPrice;
  } else {
    ParsedDecimal price = ParseDecimal(s.PriceText);
    good = price.ok();
    s.UnitPrice = price.value;
  }
  // AmountDue is computed only for a good price; after a refused one it keeps its former value.
  if (good) {
    ComputeAmountDue(s);
  } else {
    FlashMessage(form.shell(), "You entered an invalid price.  Try Again");
    screen.SetNextField(kFieldPrice);
    screen.SetProtected(kFieldPartNumber, false);
    screen.SetProtected(kFieldDescription, false);
  }
  // Drawn on both paths, so the screen shows the new amount after a good price.
  form.Redraw();
  return good;
}

}  // namespace stockhand
