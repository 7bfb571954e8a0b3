// The counter program: no command-line arguments; the data files live in the current directory.
#include <cstdio>
#include <memory>
#include <string>

#include "app/app_context.h"
#include "app/part_maintenance_slots.h"
#include "app/report_functions.h"
#include "app/startup.h"
#include "base/exit_hooks.h"
#include "kit/terminal.h"

int main() {
  using namespace stockhand;
  InstallExitHandling();
  std::string error;
  std::unique_ptr<TerminalSession> session = TerminalSession::Open(&error);
  if (!session) {
    std::fprintf(stderr, "stockhand: %s\n", error.c_str());
    return 1;
  }
  int code = 0;
  {
    AppContext ctx(session->console());
    InstallReportFunctions(ctx.slots);
    InstallPartMaintenanceFunctions(ctx.slots);
    ctx.station_settings = StationSettingsFromEnvironment();
    code = RunProgram(ctx);
  }
  session.reset();  // the terminal is restored before the process ends
  return code;
}
