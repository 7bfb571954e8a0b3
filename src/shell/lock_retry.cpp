/*
 * Waits out locks held by other stations, using the Shell's engine calls. LockWithRetry polls for
 * the lock itself, while RetryIfLocked only advises the caller's loop and keeps its count in the
 * Shell between calls.
 */
#include "shell/lock_retry.h"

#include "isam/status.h"
#include "shell/messages.h"
#include "shell/prompts.h"

namespace stockhand {

bool LockWithRetry(Shell& shell, KeyedFile* file) {
  int failures = 0;
  for (;;) {
    shell.engine.lock_file(file);
    shell.console.Delay(1);
    if (shell.engine.engine_error() == 0) return true;
    if (++failures > kLockAttemptLimit) break;
  }
  PushAnyKey(shell, "ERROR- the file has been locked by another user, ABORTING ");
  return false;
}

bool RetryIfLocked(Shell& shell, bool ask) {
  if (shell.engine.engine_ok() || ErrorClassOf(shell.engine.engine_error()) != 2) {
    shell.lock_retry_count = 0;
    return false;
  }
  shell.lock_retry_count = static_cast<int16_t>(shell.lock_retry_count + 1);
  // Failures 1 to 100 return here; the 101st goes on to the question.
  if (shell.lock_retry_count <= kSilentRetries) return true;
  bool again = ask && AskYesNo(shell, "Another station has this record locked. Try Again (Y/N)? ");
  shell.lock_retry_count = 0;
  return again;
}

}  // namespace stockhand
