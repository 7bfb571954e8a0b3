/*
 * Lets the operator edit all settings on one screen and saves them when the screen is accepted.
 * MiscConstantsScreen copies the settings, gives the entry screen pointers into the copy, and runs
 * the editor until a command accepts or abandons. While editing, a hook shows the help text for
 * the current field on the bottom lines. Only an accepted copy is put into the caller's settings
 * and then passed to SaveMiscConstants.
 */
#include "inventory/misc_screen.h"

#include <string>

#include "inventory/misc_store.h"
#include "inventory/shell_dialog.h"
#include "kit/decimal_field.h"
#include "kit/entry_screen.h"
#include "kit/keys.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

constexpr uint8_t kPromptColour = 15;
constexpr uint8_t kHelpColour = 3;
// Field numbers follow the order in which AddSettingsFields adds the fields: 0 to 7 classes, 8
// company name, 9 to 11 address, 12 to 15 city, state, zip and phone, 16 to 18 notes, then these
// two. A field inserted there shifts the later numbers here and in MiscFieldHelp.
constexpr int kPaperWidthField = 19;
constexpr int kTaxField = 20;

constexpr std::string_view kTitle = " Receipt Print Control & Miscellaneous Assignments Screen ";

// Returns the converted number by value, so that the limits of the tax field can be written inside
// the call.
Decimal DecimalOf(int32_t n) {
  Decimal d{};
  DecimalFromLong(n, d);
  return d;
}

// Adds the 21 fields in their order; each edits its part of `work`.
void AddSettingsFields(EntryScreen& screen, MiscConstants& work) {
  // n is the class number the operator sees; it sits on row n + 1 and in ClassName[n - 1], so
  // class 8 is on row 9 and edits ClassName[7].
  for (int n = 1; n <= kClassCount; ++n) {
    screen.AddTextField("Part Class #" + std::to_string(n) + ":", n + 1, 10, "", n + 1, 28, 20,
                        &work.ClassName[n - 1]);
  }
  // The lengths given to the text fields (30, 20, 2, 15, 60) equal the capacities in the file
  // record. A longer field would accept text that the encoder then cuts off.
  screen.AddTextField("Company Name-------:", 10, 10, "", 10, 31, 30, &work.CompanyName);
  for (int i = 0; i < 3; ++i) {
    screen.AddTextField("Company Address " + std::to_string(i + 1) + "--:", 11 + i, 10, "", 11 + i,
                        31, 30, &work.CompanyAddress[i]);
  }
  screen.AddTextField("Company City-------:", 14, 10, "", 14, 31, 20, &work.CompanyCity);
  screen.AddTextField("Company State------:", 15, 10, "", 15, 31, 2, &work.CompanyState);
  screen.AddTextField("Company Zip--------:", 16, 10, "", 16, 31, 15, &work.CompanyZip);
  screen.AddTextField("Company Phone------:", 17, 10, "", 17, 31, 15, &work.CompanyPhone);
  for (int i = 0; i < 3; ++i) {
    screen.AddTextField("Notes Line" + std::to_string(i + 1) + "------:", 18 + i, 1, "", 18 + i, 19,
                        60, &work.NotesLine[i]);
  }
  // The upper limit of 255 is the largest value the one-byte PaperWidth can hold.
  screen.AddByteField("Enter the Paper Width in printed characters----- ", 21, 10, "XXX", 21, 65,
                      &work.PaperWidth, 10, 255);
  // The rate is entered as a percentage, hence the limits 0 and 100.
  AddDecimalField(screen, "Enter the State Sales TAX----------------------- ", 22, 10, "######", 22,
                  65, &work.SalesTaxRate, DecimalOf(0), DecimalOf(100), 1);
}

}  // namespace

// Every branch fills all three lines, with empty text where there is nothing to say, so the help
// hook can write the same three rows for any field.
HelpLines MiscFieldHelp(int field) {
  if (field >= 0 && field <= 7) {
    return {"Enter a name for a class of parts.  This will allow you to segregate all",
            "parts by this class when you query the inventory data base or print reports.", ""};
  }
  if (field >= 9 && field <= 11) {
    return {"Enter the address of your company as it will appear on the printed", "invoice.", ""};
  }
  if (field >= 16 && field <= 18) {
    return {"Enter a line of \"notes\" to appear on the printed invoice. You might",
            "use this to advertise specials, etc.", ""};
  }
  switch (field) {
    case 8:
      return {"Enter the name of your company as it will appear on the printed", "invoice.", ""};
    case 12:
      return {"Enter your city as it will appear on the invoice.", "", ""};
    case 13:
      return {"Enter your state as it will appear on the invoice.", "", ""};
    case 14:
      return {"Enter your zip code as it will appear on the invoice.", "", ""};
    case 15:
      return {"Enter your phone number as it will appear on the invoice.", "", ""};
    case kPaperWidthField:
      return {"The the paper width in columns (e.g. 80) for your printed receipts.",
              "This number is used to center the above information on the invoice.",
              "It should never be less than 80."};
    default:  // the tax rate, and anything else
      return {"", "", ""};
  }
}

bool MiscConstantsScreen(Shell& shell, MiscConstants& misc, const DataDirectory& data) {
  // The fields keep pointers into this copy, so it is declared before the screen and outlives it.
  // Edits reach misc only through the assignment after acceptance.
  MiscConstants work = misc;
  EntryScreen screen(shell.console);
  PrepareEntryScreen(shell, screen);
  screen.SetColours(kPromptColour, shell.colours.field, shell.colours.editing,
                    shell.colours.editing);
  screen.SetDelimiters('[', ']', shell.colours.delimiters);
  screen.SetHelpHook([&shell](int field) {
    HelpLines help = MiscFieldHelp(field);
    ShowBottomLine(shell, help.line1, 1, kHelpColour);
    ShowBottomLine(shell, help.line2, 2, kHelpColour);
    ShowBottomLine(shell, help.line3, 3, kHelpColour);
  });
  // Gives the End key a command of its own, which the loop below turns into an acceptance.
  screen.BindKey(ExtendedKey(kScanEnd), kCmdEnd);
  AddSettingsFields(screen, work);

  shell.console.ClearScreen();
  TitleLine(shell, 1, 1, 15, 13, kTitle);
  // Page keys and other exits edit again from where the operator stood.
  int command = screen.Edit(0);
  for (;;) {
    if (command == kCmdEnd) command = kCmdAccept;
    if (command == kCmdAccept || command == kCmdAbandon) break;
    // Neither accepted nor abandoned: carry on in the same field with the values typed so far,
    // which are still in work.
    command = screen.Edit(screen.current_field());
  }
  // Leaves before the assignment, so the caller's settings and the file stay as they were.
  if (command == kCmdAbandon) return false;
  // The running program gets the new settings before the file is written, so they do not wait on
  // the save.
  misc = work;
  ShellDialog dialog(shell);
  SaveMiscConstants(dialog, misc, data);
  // True means that the operator accepted the screen; the outcome of the save is not passed on.
  return true;
}

}  // namespace stockhand
