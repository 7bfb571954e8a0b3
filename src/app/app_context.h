// The program-wide state of one run: one object that every part of the counter program is given.
//
// Start-up fills it, the main menu reads and changes it, shut-down empties it. Nothing of it is
// kept in globals, so a test builds a fresh context over a headless console and a temporary
// data directory. (The keyed-file engine's own status and open-file list are global by design;
// tests start from ResetEngineForTest.)
//
// The held bill lives here (`bill`): the search-and-sell screen fills it, the held-bill notice,
// F5 and F8 read and empty it, and its file (the held-bill file of station `station`) keeps it
// across a crash.
//
// Functions that arrive with later parts of the program plug in through `slots`; the context
// fills those whose parts are built (the typewriter's, and the sale functions of
// counter_functions.h). Each slot left
// empty behaves as its function does while there is nothing for it to act on: a menu item simply
// returns to the menu, F5 says "No bills on file" (no bill can be held yet), F8 and the held-bill
// notice do nothing visible.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "inventory/data_directory.h"
#include "inventory/day_numbers.h"
#include "inventory/inventory_files.h"
#include "inventory/misc_constants.h"
#include "inventory/station_claim.h"
#include "isam/index_browser.h"
#include "kit/console.h"
#include "kit/printers.h"
#include "sales/bill.h"
#include "shell/password.h"
#include "shell/shell.h"
#include "typewriter/parameters.h"

namespace stockhand {

struct AppContext;
using AppAction = std::function<void(AppContext&)>;

struct AppSlots {
  // Start-up steps of later parts: the parts-browse keys (inside INVEN_00's start-up) and the
  // typewriter's printer parameters (TYPPARMS.DAT, before INVEN_01's start-up).
  AppAction register_browse_keys;
  AppAction load_typewriter_parameters;
  // Main menu items.
  AppAction search_and_sell;
  AppAction add_edit_parts;  // behind the password gate
  AppAction delete_parts;    // behind the password gate
  AppAction reorder_list;    // given mode_value as the class number
  AppAction inventory_printout;
  AppAction erased_items_printout;
  AppAction no_sale_printout;
  AppAction typewriter;
  // The held bill: the notice on rows 6 and 7, F5 and F8.
  AppAction bills_waiting_notice;
  AppAction print_held_bill;
  AppAction drop_held_bill;
  // After the store settings are read: the held bill of this station comes back from its file.
  AppAction restore_held_bill;
};

struct AppContext {
  // `data_dir` holds the data files; empty means the current directory.
  explicit AppContext(Console& console, std::string data_dir = {});
  AppContext(const AppContext&) = delete;
  AppContext& operator=(const AppContext&) = delete;

  Shell shell;
  DataDirectory data;
  // Which driver and station number this copy runs with (main reads them from the environment;
  // the default is a station of a shared store taking the first free number), and the station
  // claimed at start-up and given back at shut-down.
  StationSettings station_settings;
  Station station_claim;
  // This counter's station number, set when the station is claimed (1..50; a single counter is
  // 1 here, as it has no number of its own); it names the held-bill file.
  int station = 1;

  std::string version_text;
  bool menu_running = false;
  // Taken once at start-up from `system_date`, never refreshed while the program runs.
  CalendarDate today_date;
  DayNumber today = 0;
  int16_t mode_value = 0;

  PasswordState password;
  MiscConstants misc;
  // The typewriter's printer codes, margins and tab stops (TYPPARMS.DAT at start-up).
  TypewriterSetup typewriter;
  InventoryFiles files;
  Bill bill;
  // The parts browse's key table and index moves, set up at start-up.
  IndexBrowserSetup browser;
  // LPT1 (with the printer stream) and LPT2. Start-up fills the ports from the settings unless
  // they were set before (a test's fake printers).
  Printers printers;

  // Where the date comes from (a test sets a fixed one).
  std::function<CalendarDate()> system_date = GetToday;
  // Where the settings (STOCKHAND_LPT1 ...) come from (a test gives its own).
  SettingReader read_setting = EnvironmentSetting;
  AppSlots slots;
};

}  // namespace stockhand
