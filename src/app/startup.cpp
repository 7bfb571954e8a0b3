#include "app/startup.h"

#include <algorithm>

#include "app/main_menu.h"
#include "inventory/inventory_startup.h"
#include "shell/messages.h"
#include "shell/password.h"
#include "shell/prompts.h"

namespace stockhand {
namespace {

void Run(AppContext& ctx, const AppAction& action) {
  if (action) action(ctx);
}

// A unit's start-up line, on the terminal at once: nothing else shows the screen before the
// password is loaded and the screen cleared.
void StartupLine(Console& c, std::string_view text) {
  c.WriteLine(text);
  c.Refresh();
}

// The printer stream: both ports from their settings; nothing is opened until it is used.
void StartPrinters(AppContext& ctx) {
  if (ctx.printers.configured()) return;
  ctx.printers.OpenFromSettings(ctx.data.Path(kLpt1DefaultFile), ctx.data.Path(kLpt2DefaultFile),
                                ctx.read_setting);
}

// SCRUNIT: the display adapter is the console's; the saved bottom row starts empty.
void StartScrUnit(AppContext& ctx) {
  ctx.shell.saved_bottom_row = RowImage{};
  StartupLine(ctx.shell.console, "SCRUNIT VER-3.2.92");
}

void StartInven00(AppContext& ctx) {
  Console& c = ctx.shell.console;
  c.ClearScreen();
  StartupLine(c, "Initializing INVEN_00 ");
  ChooseColourScheme(ctx.shell);
  Run(ctx, ctx.slots.register_browse_keys);
  StartupLine(c, "INVEN_00 Initialized successfully ");
}

void StartInven01(AppContext& ctx) {
  Console& c = ctx.shell.console;
  StartupLine(c, "Initializing GEARIN1");
  c.SetMonoMapping(true);
  ctx.password.current = FunctionPassword{};
  // The held bill starts empty; the one of an earlier run comes back from its file later.
  ctx.today_date = ctx.system_date();
  ctx.today = DayNumberFromDate(ctx.today_date);
  ctx.mode_value = 1;
  c.SetBreakChecking(false);
  c.BlockCursor();
  StartupLine(c, "INVEN_01 initialized");
}

// Holds the opening lock of the station file from its construction to its end.
class OpeningLock {
 public:
  OpeningLock(AppContext& ctx, std::string* problem) : station_(ctx.station_claim) {
    Console& c = ctx.shell.console;
    held_ = station_.LockOpening(
        [&c] { StartupLine(c, "Another counter is opening the store files. Waiting for it..."); },
        problem);
  }
  ~OpeningLock() {
    if (held_) station_.UnlockOpening();
  }
  OpeningLock(const OpeningLock&) = delete;
  OpeningLock& operator=(const OpeningLock&) = delete;
  bool held() const { return held_; }

 private:
  Station& station_;
  bool held_ = false;
};

}  // namespace

bool ClaimStation(AppContext& ctx) {
  std::string refusal;
  if (ctx.station_claim.Claim(ctx.data, ctx.station_settings, &refusal)) {
    ctx.station = std::max(1, ctx.station_claim.number());
    return true;
  }
  FatalStop(ctx.shell, refusal);
  return false;
}

void StartUnits(AppContext& ctx) {
  StartPrinters(ctx);
  StartScrUnit(ctx);
  ctx.shell.screen_saves.clear();
  StartInven00(ctx);
  Run(ctx, ctx.slots.load_typewriter_parameters);
  StartInven01(ctx);
  ctx.version_text = kVersionText;
  ctx.menu_running = true;
}

bool OpenData(AppContext& ctx) {
  if (!StartEngine(ctx.shell, ctx.station_claim.driver())) return false;
  ctx.password.path = ctx.data.PasswordFile();
  LoadPassword(ctx.shell, ctx.password);
  ctx.files = InventoryFiles{};
  {
    std::string problem;
    OpeningLock opening(ctx, &problem);
    if (!opening.held()) {
      FatalStop(ctx.shell, problem);
      return false;
    }
    if (!OpenInventoryFilesOrStop(ctx.shell, ctx.files, ctx.data)) return false;
  }
  LoadMiscConstants(ctx.shell, ctx.misc, ctx.data);
  Run(ctx, ctx.slots.restore_held_bill);
  return true;
}

void ShutDown(AppContext& ctx) {
  CloseInventoryFiles(ctx.shell, ctx.files);
  ctx.station_claim.Release();
}

int RunProgram(AppContext& ctx) {
  if (!ClaimStation(ctx)) return 0;
  StartUnits(ctx);
  if (!OpenData(ctx)) return 0;
  while (ctx.menu_running) MainMenu(ctx);
  ShutDown(ctx);
  return 0;
}

}  // namespace stockhand
