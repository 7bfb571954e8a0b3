// The lock and retry rules: how a function takes a keyed file's write lock, and when a keyed-file
// operation that failed on a lock or a busy condition is tried again.
//
// Every change to a keyed file is made between LockWithRetry and UnlockFile. Every other
// operation is written as a loop that repeats it while RetryIfLocked says so:
//
//     do {
//       LookupKey(parts, 1, ref, key);
//     } while (RetryIfLocked(shell, true));
//
// A failure of class 2 (locked, busy, or a disk failure that may pass) is repeated 100 times in
// silence; then the operator is asked "Another station has this record locked. Try Again (Y/N)? "
// and each Y buys another 100 attempts. N (or ask = false) gives up with EngineOk still false,
// for the caller to report. The count is shared by every caller and starts again at 0 whenever
// an operation succeeds, fails for another reason, or the question is answered.
#pragma once

#include "shell/shell.h"

namespace stockhand {

inline constexpr int kLockAttemptLimit = 1000;  // refusals before LockWithRetry gives up
inline constexpr int kSilentRetries = 100;      // class-2 repeats before the question

// Tries LockFile up to 1001 times, 1 ms apart, until EngineError is 0. After more than 1000
// refusals: PushAnyKey("ERROR- the file has been locked by another user, ABORTING ") and false.
bool LockWithRetry(Shell& shell, KeyedFile* file);

// True when the keyed-file operation just made must be repeated (see above).
bool RetryIfLocked(Shell& shell, bool ask);

}  // namespace stockhand
