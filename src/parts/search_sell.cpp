/*
 * Runs the sale form in a loop and turns each confirmed form into a bill line. While the form
 * runs, SellFieldCheck is called as fields are left: it looks the part up, or opens the browse,
 * and fills the shared PartFormState. SearchAndSell then asks for an option and passes that state
 * to SellLine, which appends the line, writes the held bill and posts the stock, in that order.
 * Until SellLine runs, neither the bill nor the stock has been touched.
 */
#include "parts/search_sell.h"

#include <string>

#include "inventory/class_prefix.h"
#include "isam/status.h"
#include "kit/keys.h"
#include "kit/strings.h"
#include "parts/parts_browse.h"
#include "sales/held_bill_file.h"
#include "sales/stock_update.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr uint8_t kOptionsAttr = 0x8E;   // blinking yellow
constexpr uint8_t kOptionsClear = 0x0E;  // yellow
constexpr uint8_t kMarkerAttr = 0xDE;
constexpr uint8_t kSpecialAttr = 0x8E;
// The prompt takes 24 columns, so typing starts in column 25 and 56 characters end exactly in
// column 80.
constexpr int kDescriptionInputWidth = 56;
constexpr std::string_view kNearFull = "WARNING you may not add more than 100 items per bill";

// Makes the upper bound of a search by beginning: "1-" filled up with 0xFF sorts after the keys
// that start with "1-". Text already at the width is returned unchanged.
std::string PaddedWith255(const std::string& text, int width) {
  std::string s = text;
  if (static_cast<int>(s.size()) < width) s.resize(static_cast<size_t>(width), static_cast<char>(0xFF));
  return s;
}

// One line of plain text read from the keyboard at the cursor (echo, Backspace, Enter ends).
std::string ReadPlainLine(Console& c, int row, int col) {
  std::string text;
  for (;;) {
    c.SetCursor(row, col + static_cast<int>(text.size()));
    const PcKey key = c.ReadPcKey();
    if (key.extended()) continue;
    if (key.ch == kKeyEnter) return text;
    if (key.ch == kKeyBackspace) {
      if (!text.empty()) {
        text.pop_back();
        c.WriteAt(row, col + static_cast<int>(text.size()), " ", c.text_attr());
      }
      continue;
    }
    // Control characters and anything beyond the width are dropped without a message.
    if (key.ch < 32 || static_cast<int>(text.size()) >= kDescriptionInputWidth) continue;
    c.WriteAt(row, col + static_cast<int>(text.size()), std::string(1, static_cast<char>(key.ch)),
              c.text_attr());
    text += static_cast<char>(key.ch);
  }
}

// The after-edit step of the Search/Sell form.
class SellFieldCheck {
 public:
  SellFieldCheck(SaleCounter& counter, PartForm& form) : k_(counter), form_(form), s_(form.state()) {}
  bool operator()(int field, int command);

 private:
  bool PartNumberLeft();
  bool DescriptionLeft();
  bool Browse(int key_number, const std::string& low, const std::string& start,
              const std::string& high, bool from_description);
  void Picked();
  void SpecialOrder();
  // The pending command becomes Enter: on to the next editable field.
  bool MoveOn(int from) {
    form_.screen().SetNextField(from + 1);
    return false;
  }

  SaleCounter& k_;
  PartForm& form_;
  PartFormState& s_;
};

bool SellFieldCheck::operator()(int field, int command) {
  // Abandoning is accepted before any lookup, so a half-typed number does not open the browse.
  if (command == kCmdAbandon) return true;
  switch (field) {
    case kFieldPartNumber:
      return PartNumberLeft();
    case kFieldDescription:
      return DescriptionLeft();
    case kFieldPrice:
      return PriceFieldLeft(form_);
    case kFieldDiscount:
      ComputeAmountDue(s_);
      form_.Redraw();
      return true;
    default:
      return true;
  }
}

// Tries the exact number first and falls back to the browse. An empty number opens the description
// field instead; any other number protects it, so only one of the two searches is open at a time.
bool SellFieldCheck::PartNumberLeft() {
  EntryScreen& screen = form_.screen();
  if (s_.EntryPartNumber.empty()) {
    screen.SetProtected(kFieldDescription, false);  // a search by description
    return true;
  }
  screen.SetProtected(kFieldDescription, true);
  const bool prefixed = EnsureClassPrefix(k_.shell.console, k_.misc, s_.EntryPartNumber);
  if (prefixed) form_.Redraw();
  int32_t ref = 0;
  // A bare prefix such as "1-" has just two characters and goes straight to the browse, as does a
  // number for which EnsureClassPrefix fails.
  const bool found = prefixed && s_.EntryPartNumber.size() > 2 &&
                     k_.store.FindPart(s_.EntryPartNumber, ref);
  if (!found) {
    return Browse(kPartNumberKey, s_.EntryPartNumber, s_.EntryPartNumber,
                  PaddedWith255(s_.EntryPartNumber, kPartNumberKeyWidth), false);
  }
  s_.CurrentRecordNumber = ref;
  s_.CurrentPart = PartRecord{};
  if (!k_.store.ReadPart(ref, s_.CurrentPart)) {
    PushAnyKey(k_.shell, "ERROR in Parts File or FILE LOCKED  99833-2. ABORTING ");
    // Cleared again so that nothing a failed read may have left shows on the form.
    s_.CurrentPart = PartRecord{};
    form_.Redraw();
    screen.SetNextField(kFieldPartNumber);
    return false;
  }
  form_.Redraw();
  ShowReorderMarker(k_.shell, s_.CurrentPart);
  ShowStockAlert(k_.shell, s_.CurrentPart);
  return true;
}

// The list opens at the typed text and ends with the descriptions that begin with it: "BRA" stands
// on BRAKE PAD.
bool SellFieldCheck::DescriptionLeft() {
  const std::string typed = s_.CurrentPart.Description;
  return Browse(kDescriptionKey, s_.EntryPartNumber, typed,
                PaddedWith255(typed, kDescriptionKeyWidth), true);
}

// Runs the browse directly into the form's state. A pick or a special order completes the state
// and moves past the field just left; without a result the cursor returns to the part number.
bool SellFieldCheck::Browse(int key_number, const std::string& low, const std::string& start,
                            const std::string& high, bool from_description) {
  PartsBrowser browser(k_.shell, k_.browser, k_.store.parts());
  std::string start_key = start;
  const BrowseResult r =
      browser.Browse(s_.CurrentPart, s_.CurrentRecordNumber, low, high, start_key, key_number);
  EntryScreen& screen = form_.screen();
  switch (r) {
    case BrowseResult::Picked:
      Picked();
      return MoveOn(from_description ? kFieldDescription : kFieldPartNumber);
    case BrowseResult::SpecialOrderChosen:
      SpecialOrder();
      return MoveOn(from_description ? kFieldDescription : kFieldPartNumber);
    case BrowseResult::NothingPicked:
      break;
  }
  screen.SetNextField(kFieldPartNumber);
  // Both fields are opened, so the operator can enter a number or try another description.
  if (from_description) {
    screen.SetProtected(kFieldPartNumber, false);
    screen.SetProtected(kFieldDescription, false);
  }
  return false;
}

void SellFieldCheck::Picked() {
  // The typed beginning is replaced by the full number, padded to the key width.
  s_.EntryPartNumber = MakeKey(s_.CurrentPart.PartNumber, kPartNumberKeyWidth);
  s_.PickedDescription = MakeKey(s_.CurrentPart.Description, kDescriptionKeyWidth);
  form_.Redraw();
}

// Replaces the current part with an empty one that has only the number typed so far, which may be
// as short as "1-", and a description read from the keyboard. The SpecialOrder flag set here is
// copied to the bill line later.
void SellFieldCheck::SpecialOrder() {
  Console& c = k_.shell.console;
  s_.CurrentPart = PartRecord{};
  form_.screen().SetProtected(kFieldPartNumber, true);
  c.WriteAt(25, 1, "****>>> SPECIAL ORDER ITEM  <<<****", kSpecialAttr);
  c.TextColor(15);
  s_.SpecialOrder = true;
  s_.CurrentPart.PartNumber = s_.EntryPartNumber;
  const std::string prompt = "Enter Part Description- ";
  c.WriteAt(kOptionsRow, 1, prompt, c.text_attr());
  const std::string typed = ReadPlainLine(c, kOptionsRow, static_cast<int>(prompt.size()) + 1);
  // The input line is cut to what a description can hold.
  s_.CurrentPart.Description = typed.substr(0, kDescriptionCapacity);
  c.WriteAt(kOptionsRow, 1, std::string(80, ' '), c.text_attr());
  c.WriteAt(25, 1, std::string(80, ' '), c.text_attr());
  form_.Redraw();
}

}  // namespace

void ShowReorderMarker(Shell& shell, const PartRecord& part) {
  // Equality counts as due: 10 on hand at level 10 shows the marker, 11 does not. Level -1 turns
  // it off, and the blanks then erase the marker of an earlier part.
  const bool due = part.QuantityAvailable <= part.ReorderQuantity && part.ReorderQuantity != -1;
  shell.console.WriteAt(8, 27, due ? "<-!" : "   ", due ? kMarkerAttr : 0x0F);
}

uint8_t ReadSellOption(Shell& shell) {
  Console& c = shell.console;
  for (;;) {
    c.WriteAt(kOptionsRow, 1,
              "OPTIONS- Push: \"M\"=More Parts, \"C\"=Cancel This Part, \"P\"=Process Parts",
              kOptionsAttr);
    c.SetCursor(kOptionsRow, 79);
    uint8_t ch = 0;
    bool extended = false;
    ReadKeyExtended(shell, ch, extended);
    c.WriteAt(kOptionsRow, 1, std::string(78, ' '), kOptionsClear);
    if (extended) {
      FlashMessage(shell, "You may not use arrow or function keys now. Enter E,M or C only. Try again");
      continue;
    }
    // Lower case is accepted too: "p" returns 'P'.
    const uint8_t option = UpCaseCp437(ch);
    if (option == 'M' || option == 'C' || option == 'P' || option == kKeyEsc) return option;
    FlashMessage(shell, "You must enter an M, P or C only. Please try again");
  }
}

bool AddBillLine(Shell& shell, Bill& bill, const PartFormState& form, bool warn_near_full) {
  const int n = bill.next_line_number();
  if (bill.full()) {
    // The line is refused whole: its stock is not taken and no earlier line is replaced.
    FlashMessage(shell, kNearFull);
    return false;
  }
  if (warn_near_full && n > kBillNearFullAfter) FlashMessage(shell, kNearFull);
  BillLine line;
  line.LineDescription = form.CurrentPart.Description;
  line.LinePartNumber = form.CurrentPart.PartNumber;
  line.LineRecordNumber = form.CurrentRecordNumber;
  line.LineQuantity = form.SaleQuantity;
  line.LinePrice = form.UnitPrice;
  // The discount comes from the form's copy of the part, so one typed for this sale reaches the
  // bill without changing the part on file.
  line.LineDiscount = form.CurrentPart.DiscountPercent;
  line.LineSpecialOrder = form.SpecialOrder;
  return AppendBillLine(bill, std::move(line));
}

namespace {

// Stores the line, keeps the bill on disk, then takes its stock.
void SellLine(SaleCounter& k, const PartFormState& state, bool warn_near_full) {
  // A refused line must stop here, or PostBillLine would post the last stored line a second time.
  if (!AddBillLine(k.shell, k.bill, state, warn_near_full)) return;
  // Written before the stock is taken, so a stop in between leaves a line on disk rather than
  // missing stock without a line. A failed write is reported, but the sale goes on.
  if (!HoldBill(k.held_bill_path, k.bill))
    PushAnyKey(k.shell, "ERROR, the held bill could not be written to disk. Print it soon. ");
  PostBillLine(k.store, k.bill, k.bill.LineCount, k.today);
}

}  // namespace

void SearchAndSell(SaleCounter& k) {
  bool more = true;
  bool leave = false;
  while (more && !leave) {
    // State, form and check are new on each pass, so nothing of a dropped part carries over. The
    // callback refers to `check`, which must live until Run returns.
    PartFormState state;
    PartForm form(k.shell, state, PartFormUse::kSearchSell, k.bill.next_line_number());
    SellFieldCheck check(k, form);
    form.SetFieldCheck([&check](int field, int command) { return check(field, command); });
    const PartFormResult result = form.Run();
    uint8_t option = 0;
    // A form that was quit skips the options prompt: an empty one leaves the loop, another counts
    // as cancelled.
    if (result.QuitEmpty) {
      option = kKeyEsc;
    } else if (result.Quit) {
      option = 'C';
    } else {
      option = ReadSellOption(k.shell);
    }
    switch (option) {
      case 'M':
        SellLine(k, state, true);
        break;
      case 'P':
        more = false;
        SellLine(k, state, false);
        break;
      case 'C':
        break;
      // Esc arrives here, from an empty form or from the options prompt, and leaves without
      // selling the part on the form.
      default:
        leave = true;
    }
  }
}

}  // namespace stockhand
