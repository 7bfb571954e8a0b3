// The part form: the one entry screen on which the operator sees and types a part.
//
// Three functions of the main menu use it: Search/Sell, Add/Edit and Delete. The thirteen fields
// stand at the same places in all three; what differs is the title, which fields may be edited,
// which are grey, the after-edit step each function brings (FieldCheck), and the finishing check
// (Search/Sell only). Field numbers are the order of adding:
//    0 Part Number       1 Part Location      2 Description        3 Quantity Available
//    4 Reorder Quantity  5 Stock Item Flag    6 Quantity (sold)    7 Per Unit Price
//    8 Percent Discount  9 Amount Due        10 Cost Price        11 WholeSale Price
//   12 Retail Price
//
// The working variables behind the form (PartFormState) belong to the calling function and keep
// their values after the form returns: Search/Sell copies them into the bill, Add/Edit and Delete
// save or delete CurrentPart. Starting a form clears them (LoadedCopy excepted: the Add/Edit and
// Delete loops clear it themselves) and sets PriceText to "0.00".
//
// Running: the edit starts on field 0. Enter moves to the next editable field; End (and the
// kit's accept) finish the form as "done", Esc as "quit". Leaving any field, by any command,
// first runs the function's after-edit step, which may cancel the command. On "done" Search/Sell
// runs SellFinishCheck; a refusal goes on editing where the operator stood.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "decimal/decimal.h"
#include "inventory/records.h"
#include "kit/entry_screen.h"
#include "kit/form_table.h"
#include "shell/shell.h"

namespace stockhand {

enum PartField : int {
  kFieldPartNumber = 0,
  kFieldLocation,
  kFieldDescription,
  kFieldQuantityAvailable,
  kFieldReorderQuantity,
  kFieldStockItemFlag,
  kFieldSaleQuantity,
  kFieldPrice,
  kFieldDiscount,
  kFieldAmountDue,
  kFieldCostPrice,
  kFieldWholesalePrice,
  kFieldRetailPrice,
  kPartFieldCount
};

enum class PartFormUse { kSearchSell, kAddEdit, kDelete };

// The working variables of the form.
struct PartFormState {
  std::string EntryPartNumber;    // string[20]
  std::string PickedDescription;  // string[30]
  int16_t SaleQuantity = 0;       // negative for a returned part
  std::string PriceText;          // string[10]
  Decimal UnitPrice{};
  Decimal AmountDue{};
  bool SpecialOrder = false;
  int32_t CurrentRecordNumber = 0;
  bool NewEntry = false;
  PartRecord CurrentPart;
  PartBytes LoadedCopy{};  // the 236 bytes of CurrentPart as read from PARTS

  // What every form starts from (LoadedCopy is left alone).
  void ClearForNewForm();
};

struct PartFormResult {
  bool Quit = false;       // ended with Esc
  bool QuitEmpty = false;  // ended with Esc while EntryPartNumber was empty
};

inline constexpr uint8_t kPartPromptColour = 15;
inline constexpr uint8_t kHelpColour = 3;        // help lines 0..2
inline constexpr uint8_t kHelpKeysColour = 14;   // help line 3
inline constexpr int kOptionsRow = 20;           // left free for the options prompts

class PartForm {
 public:
  // After-edit step: the field being left and the pending command; false cancels the command
  // (SetNextField on screen() chooses where the cursor goes).
  using FieldCheck = std::function<bool(int field, int command)>;

  // Starts the form: clears the state, adds the fields with the set-up of `use`, installs the
  // help, the error report and End, clears the screen and writes the title (and, for
  // Search/Sell, `next_line` at column 66 of row 2).
  PartForm(Shell& shell, PartFormState& state, PartFormUse use, int next_line = 1);

  void SetFieldCheck(FieldCheck check) { check_ = std::move(check); }

  // Runs the edit loop (with SellFinishCheck for Search/Sell).
  PartFormResult Run();

  EntryScreen& screen() { return screen_; }
  PartFormState& state() { return state_; }
  Shell& shell() { return shell_; }
  // Redraws every field from the variables.
  void Redraw() { screen_.Draw(); }

 private:
  void AddFields();
  void ApplySetUp();

  Shell& shell_;
  PartFormState& state_;
  PartFormUse use_;
  EntryScreen screen_;
  std::vector<FormField> fields_;
  FieldCheck check_;
};

// The title of each use.
std::string_view PartFormTitle(PartFormUse use);

// Writes the four help lines of `field` on rows 22 to 25 (line 3 always the keys line).
void PartFieldHelp(Shell& shell, int field);

// AmountDue := UnitPrice x SaleQuantity x (1 - DiscountPercent / 100), no intermediate
// rounding.
void ComputeAmountDue(PartFormState& state);

// Search/Sell, on every "done": true when the line may be stored; otherwise the message of the
// first fault is flashed (a zero quantity before an incomplete part number).
bool SellFinishCheck(Shell& shell, const PartFormState& state);

// Search/Sell, leaving the Per Unit Price (not with Esc): fields 0 and 2 are protected, "W", "C"
// or "R" copies a price of the part, any other text is read as the price; a bad one is flashed
// ("You entered an invalid price.  Try Again"), fields 0 and 2 are opened again and false is
// returned (the cursor stays on the price). A good price computes the amount due.
bool PriceFieldLeft(PartForm& form);

}  // namespace stockhand
