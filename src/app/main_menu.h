// The main menu: the header, the ten items and what each choice does.
//
// One pass clears the screen, draws the four title rows (white on magenta), the F7 hint on row
// 25 and the held-bill notice, opens a double-framed menu box at column 23, row 7 with the help
// of the current item on row 24, reads one choice and carries it out, then erases the box. The
// caller repeats passes while menu_running is true. Each pass builds a fresh menu, so the first
// item is current again after every action.
//
// Choices: an item (Enter on the current item, or its first letter in either case); F7 sets the
// password, F5 prints the held bill, F8 drops it; Esc beeps and shows the menu again. "Quit To
// DOS (Exit Program)" clears menu_running.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/app_context.h"

namespace stockhand {

// Item keys and the choices outside the items.
inline constexpr uint32_t kChoiceSearch = 1;
inline constexpr uint32_t kChoiceAddEdit = 2;
inline constexpr uint32_t kChoiceDelete = 3;
inline constexpr uint32_t kChoiceReorder = 4;
inline constexpr uint32_t kChoiceInventory = 5;
inline constexpr uint32_t kChoiceErased = 6;
inline constexpr uint32_t kChoiceNoSale = 7;
inline constexpr uint32_t kChoiceMisc = 8;
inline constexpr uint32_t kChoiceQuit = 9;
inline constexpr uint32_t kChoiceTypewriter = 30;
inline constexpr uint32_t kChoiceChangePassword = 100;  // F7
inline constexpr uint32_t kChoicePrintBill = 101;       // F5
inline constexpr uint32_t kChoiceDropBill = 102;        // F8
inline constexpr uint32_t kChoiceEscape = 255;          // Esc

struct MainMenuItem {
  std::string_view text;
  std::string_view help;
  uint32_t key;
};
// The ten items in display order.
inline constexpr MainMenuItem kMainMenuItems[] = {
    {"Search for Parts", "Allows operator to recall parts and produce receipts", kChoiceSearch},
    {"Add or Edit Parts", "Allows operator to add new parts or edit existing parts. ",
     kChoiceAddEdit},
    {"Delete Parts", "Allows operator to delete filed parts. ", kChoiceDelete},
    {"Reorder List",
     "Allows operator to display and/or print a list of all parts flagged for reorder",
     kChoiceReorder},
    {"Inventory Printout", "Produces a printout of inventory items by manufacturer",
     kChoiceInventory},
    {"Erased Items Printout", "Prints a list of all items which have been deleted from inventory",
     kChoiceErased},
    {"Ninety Day \"NO-SALE\" Printout",
     "Prints a list of all parts which have not sold in over ninety days", kChoiceNoSale},
    {"Miscellaneous Functions", "Miscellaneous constants", kChoiceMisc},
    {"Typewriter Emulator Function",
     "Allows you to use your computer as a sophisticated typewriter.", kChoiceTypewriter},
    {"Quit To DOS (Exit Program)", "Exits from Inventory/Retail sales.  ", kChoiceQuit},
};

inline constexpr std::string_view kTitleRow1 = ">>>>   Stockhand(tm)   <<<<";
inline constexpr std::string_view kTitleRow2 = "Retail Sale and Inventory Control System";
inline constexpr std::string_view kTitleRow3 = "KVX Counter Software";
// Row 4 is the maker's location, then "    ver. " and the version text.
inline constexpr std::string_view kMakerLocation = "Linux Edition";

// One pass of the main menu.
void MainMenu(AppContext& ctx);

// The choice a menu run gives: Esc, F7, F5 and F8 by the last key (one byte: the character, or
// 128 + scan code), otherwise the current item's key.
uint32_t MenuChoice(uint32_t item_key, uint8_t last_key);

// Carries out one choice (after ModeValue is set to 1).
void DispatchChoice(AppContext& ctx, uint32_t choice);

}  // namespace stockhand
