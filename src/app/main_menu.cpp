/*
 * Carries one keystroke from the menu to its action. MainMenu draws the screen and runs the menu,
 * MenuChoice turns the item key and the last key into one choice number, and DispatchChoice calls
 * the slot or screen for it. The slots, the password, the mode and menu_running are shared through
 * the context.
 */
#include "app/main_menu.h"

#include <string>

#include "inventory/misc_screen.h"
#include "kit/menu.h"
#include "shell/messages.h"
#include "shell/password.h"

namespace stockhand {
namespace {

constexpr int kTitleFg = 15;  // white
constexpr int kTitleBg = 5;   // magenta

constexpr MenuColours kMainMenuColours =
    MenuColoursFrom({0x0E, 0x2E, 0x03, 0x1E, 0x0B, 0x0B, 0x19, 0x78});

void DrawHeader(AppContext& ctx) {
  Shell& shell = ctx.shell;
  TitleLine(shell, 1, 1, kTitleFg, kTitleBg, kTitleRow1);
  TitleLine(shell, 1, 2, kTitleFg, kTitleBg, kTitleRow2);
  TitleLine(shell, 1, 3, kTitleFg, kTitleBg, kTitleRow3);
  TitleLine(shell, 1, 4, kTitleFg, kTitleBg,
            std::string(kMakerLocation) + "    ver. " + ctx.version_text);
}

void BuildMenu(Menu& menu) {
  MenuBox box;
  box.col = 23;
  box.row = 7;
  box.help_row = 24;
  box.orientation = MenuOrientation::kVertical;
  box.frame = kDoubleFrame;
  box.colours = kMainMenuColours;
  menu.SetBox(box);
  // Positions count from 1 inside the frame, so with the box at row 7 the ten items stand on rows
  // 8 to 17.
  int pos = 1;
  for (const MainMenuItem& item : kMainMenuItems)
    menu.AddItem(std::string(item.text), pos++, 1, item.key, std::string(item.help));
}

void Run(AppContext& ctx, const AppAction& action) {
  if (action) action(ctx);
}

// The action is called without a test for empty, so callers wrap their slot in Run; the password
// gate then comes first even when the slot is empty.
void RunGuarded(AppContext& ctx, const AppAction& action) {
  if (PasswordGate(ctx.shell, ctx.password)) action(ctx);
}

void BillsWaitingNotice(AppContext& ctx) {
  ctx.shell.console.TextColor(15);
  ctx.shell.console.TextBackground(0);
  Run(ctx, ctx.slots.bills_waiting_notice);
}

void PrintHeldBill(AppContext& ctx) {
  if (ctx.slots.print_held_bill)
    ctx.slots.print_held_bill(ctx);
  else
    FlashMessage(ctx.shell, "No bills on file");
}

}  // namespace

// The last key goes first because the menu still gives the current item's key with it: Esc on item
// 3 must give 255, not 3.
uint32_t MenuChoice(uint32_t item_key, uint8_t last_key) {
  switch (last_key) {
    case kKeyEsc:
      return kChoiceEscape;
    case 128 + kScanF7:
      return kChoiceChangePassword;
    case 128 + kScanF5:
      return kChoicePrintBill;
    case 128 + kScanF8:
      return kChoiceDropBill;
    default:
      return item_key;
  }
}

void DispatchChoice(AppContext& ctx, uint32_t choice) {
  const AppSlots& slots = ctx.slots;
  switch (choice) {
    case kChoiceSearch:
      return Run(ctx, slots.search_and_sell);
    case kChoiceAddEdit:
      // Capturing slots by reference is sound because RunGuarded calls the function before it
      // returns.
      return RunGuarded(ctx, [&](AppContext& c) { Run(c, slots.add_edit_parts); });
    case kChoiceDelete:
      return RunGuarded(ctx, [&](AppContext& c) { Run(c, slots.delete_parts); });
    case kChoiceReorder:
      return Run(ctx, slots.reorder_list);
    case kChoiceInventory:
      return Run(ctx, slots.inventory_printout);
    case kChoiceErased:
      return Run(ctx, slots.erased_items_printout);
    case kChoiceNoSale:
      return Run(ctx, slots.no_sale_printout);
    case kChoiceMisc:
      return RunGuarded(
          ctx, [](AppContext& c) { (void)MiscConstantsScreen(c.shell, c.misc, c.data); });
    case kChoiceTypewriter:
      return Run(ctx, slots.typewriter);
    case kChoiceQuit:
      ctx.menu_running = false;
      return;
    case kChoiceChangePassword:
      return ChangePassword(ctx.shell, ctx.password);
    case kChoicePrintBill:
      return PrintHeldBill(ctx);
    case kChoiceDropBill:
      return Run(ctx, slots.drop_held_bill);
    case kChoiceEscape:
      return Beep(ctx.shell);
    default:
      FlashMessage(ctx.shell, "Invalid keystroke detected, contact KVX as soon as possible ");
  }
}

void MainMenu(AppContext& ctx) {
  Console& c = ctx.shell.console;
  ctx.menu_running = true;
  c.ClearScreen();
  DrawHeader(ctx);
  ShowBottomLine(ctx.shell, "Push F7 to assign/change passwords", 3, 7);
  BillsWaitingNotice(ctx);
  // These keys end the menu run without choosing an item. Each needs its case in MenuChoice, or it
  // would carry out the current item.
  Menu menu(c, {ExtendedKey(kScanF5), ExtendedKey(kScanF7), ExtendedKey(kScanF8)});
  BuildMenu(menu);
  MenuResult result = menu.Run();
  uint32_t choice = MenuChoice(result.key, result.last_key);
  // Set before the dispatch because the reorder list reads it.
  ctx.mode_value = 1;
  DispatchChoice(ctx, choice);
  menu.Erase();
}

}  // namespace stockhand
