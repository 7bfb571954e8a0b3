// One way out of the program, whatever ends it.
//
// The keyed-file engine must write its dirty pages and clear the update-in-progress byte, and the
// terminal must be restored, on every way out: a normal end, a fatal stop, a run-time error, and
// the signals a terminal sends when it goes away (SIGHUP, SIGTERM). Each module registers its
// clean-up here once; the hooks run once, newest first (the engine before the screen), however
// many ways out are taken at the same time.
//
// Signals arriving while a `TerminationGuard` is alive (an engine operation half-way through a
// page), or between HoldTerminationSignals and its ReleaseTerminationSignals (a locked stretch of
// changes, LockFile to UnlockFile), are held until the last of them ends, so the hooks never see
// a half-changed structure nor half a change.
#pragma once

#include <string_view>

namespace stockhand {

using ExitHook = void (*)();

// Registers `hook` to run at the way out. Registering the same hook twice keeps one entry.
// At most 16 hooks; they run newest first.
void AddExitHook(ExitHook hook);

// Removes a hook registered before (for example when the engine is stopped normally).
void RemoveExitHook(ExitHook hook);

// Runs every registered hook once, newest first. Later calls do nothing. Safe to call from the
// std::exit path, from a fatal stop and from the signal handler.
void RunExitHooks();

// Runs the hooks, then writes `message` (if any) and a newline to standard error, so that it
// stands on the restored terminal, and ends the process with `code`.
[[noreturn]] void ExitWithMessage(int code, std::string_view message);

// Installs the handlers for SIGHUP, SIGTERM, SIGQUIT and SIGINT (the keyboard sends none of
// these in raw mode, but another process may), and an std::atexit entry, all of which
// run the hooks. A signal ends the process with 128 + the signal number.
void InstallExitHandling();

// While alive, termination signals are held and acted on when the last guard ends.
class TerminationGuard {
 public:
  TerminationGuard();
  ~TerminationGuard();
  TerminationGuard(const TerminationGuard&) = delete;
  TerminationGuard& operator=(const TerminationGuard&) = delete;
};

// Holds termination signals until the matching ReleaseTerminationSignals; holds nest with each
// other and with guards. The release that ends the last hold acts on a held signal.
void HoldTerminationSignals();
void ReleaseTerminationSignals();

// For tests: forgets every hook and the ran-once state.
void ResetExitHooksForTest();

}  // namespace stockhand
