/*
 * Asks the operator for the header details of a receipt on a full-screen form. The defaults are
 * set first, then the fields are bound straight to the caller's header, and RunForm edits them in
 * place.
 */
#include "sales/receipt_header_screen.h"

#include "kit/entry_screen.h"
#include "kit/form_table.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr uint8_t kPromptColour = 15;
constexpr int kAddressField = 1;  // 80 characters in 30 columns
constexpr int kTitleFg = 15;  // white
constexpr int kTitleBg = 5;   // magenta

void SetDefaults(BillHeader& h) {
  h = BillHeader{};
  h.CustomerName = "CASH";
  h.CashMark = "X";
  h.Taxable = "Y";
}

}  // namespace

void ReceiptHeaderScreen(Shell& shell, BillHeader& header, bool& escaped) {
  SetDefaults(header);
  BillHeader& h = header;
  // The bindings point into `header`, so what was typed before Esc may remain there; callers
  // should look at `escaped` first. kAddressField is a position in this table, so moving the
  // address row means changing it too.
  const FormField fields[] = {
      {"Customer Name:  ", 4, 10, 4, 30, "", TextBinding{&h.CustomerName, 20}},
      {"Customer Address:  ", 5, 10, 5, 30, "", TextBinding{&h.CustomerAddress, 80}},
      {"Cash:  ", 7, 10, 7, 18, "", TextBinding{&h.CashMark, 1}},
      {"Paid:  ", 7, 25, 7, 31, "", TextBinding{&h.PaidMark, 1}},
      {"Charge:  ", 7, 40, 7, 48, "", TextBinding{&h.ChargeMark, 1}},
      {"Rtnd:", 7, 55, 7, 61, "", TextBinding{&h.ReturnedMark, 1}},
      {"Sales Person:", 9, 10, 9, 30, "", TextBinding{&h.SalesPerson, 20}},
      {"Terms:", 11, 10, 11, 30, "", TextBinding{&h.Terms, 20}},
      {"Taxable?", 13, 10, 13, 30, "", TextBinding{&h.Taxable, 1}},
  };
  EntryScreen screen(shell.console);
  PrepareEntryScreen(shell, screen);
  screen.SetColours(kPromptColour, shell.colours.field, shell.colours.editing,
                    shell.colours.editing);
  screen.SetDelimiters('[', ']', shell.colours.delimiters);
  screen.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
  // Set before the form is built, so that a field that cannot be added counts as leaving the
  // screen and no receipt details are taken as entered.
  escaped = true;
  if (!AddFormFields(screen, fields)) return;
  screen.SetShownWidth(kAddressField, 30);
  shell.console.ClearScreen();
  TitleLine(shell, 1, 1, kTitleFg, kTitleBg, kReceiptScreenTitle);
  TitleLine(shell, 1, 2, kTitleFg, kTitleBg, kReceiptScreenSubtitle);
  escaped = RunForm(screen, 0) == kCmdAbandon;
}

}  // namespace stockhand
