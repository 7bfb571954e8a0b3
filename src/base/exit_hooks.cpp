/*
 * Keeps a small table of clean-up hooks and runs it once, whichever way out comes first:
 * std::exit, a message exit or a signal. Signals pass through a depth counter: at zero they end
 * the process at once, above zero the signal number is parked and the last release acts on it.
 */
#include "base/exit_hooks.h"

#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace stockhand {
namespace {

constexpr int kMaxHooks = 16;
ExitHook g_hooks[kMaxHooks];
int g_hook_count = 0;
volatile std::sig_atomic_t g_ran = 0;
volatile std::sig_atomic_t g_guard_depth = 0;
volatile std::sig_atomic_t g_pending_signal = 0;

[[noreturn]] void EndBySignal(int sig) {
  RunExitHooks();
  // _exit skips the atexit entries, as the hooks have already run; SIGTERM, 15, gives 143.
  _exit(128 + sig);
}

void OnTerminationSignal(int sig) {
  if (g_guard_depth > 0) {
    g_pending_signal = sig;
    return;
  }
  EndBySignal(sig);
}

void OnStdExit() { RunExitHooks(); }

}  // namespace

void AddExitHook(ExitHook hook) {
  for (int i = 0; i < g_hook_count; ++i)
    if (g_hooks[i] == hook) return;
  if (g_hook_count < kMaxHooks) g_hooks[g_hook_count++] = hook;
}

void RemoveExitHook(ExitHook hook) {
  for (int i = 0; i < g_hook_count; ++i) {
    if (g_hooks[i] != hook) continue;
    // Closes the gap by shifting, which keeps the newest-first order of the rest.
    for (int j = i + 1; j < g_hook_count; ++j) g_hooks[j - 1] = g_hooks[j];
    --g_hook_count;
    return;
  }
}

void RunExitHooks() {
  if (g_ran) return;
  // Set before the loop, so that a hook that exits, or a signal during the hooks, cannot start
  // them again.
  g_ran = 1;
  for (int i = g_hook_count - 1; i >= 0; --i) g_hooks[i]();
}

void ExitWithMessage(int code, std::string_view message) {
  RunExitHooks();
  if (!message.empty()) {
    ssize_t ignored = write(STDERR_FILENO, message.data(), message.size());
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
  }
  _exit(code);
}

void InstallExitHandling() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  std::atexit(OnStdExit);
  struct sigaction action {};
  action.sa_handler = OnTerminationSignal;
  sigemptyset(&action.sa_mask);
  for (int sig : {SIGHUP, SIGTERM, SIGQUIT, SIGINT}) sigaction(sig, &action, nullptr);
}

void HoldTerminationSignals() { g_guard_depth = g_guard_depth + 1; }

void ReleaseTerminationSignals() {
  // An unmatched release is ignored and cannot take the depth below zero.
  if (g_guard_depth == 0) return;
  g_guard_depth = g_guard_depth - 1;
  if (g_guard_depth == 0 && g_pending_signal != 0) EndBySignal(g_pending_signal);
}

TerminationGuard::TerminationGuard() { HoldTerminationSignals(); }

TerminationGuard::~TerminationGuard() { ReleaseTerminationSignals(); }

void ResetExitHooksForTest() {
  g_hook_count = 0;
  g_ran = 0;
  g_guard_depth = 0;
  g_pending_signal = 0;
}

}  // namespace stockhand
