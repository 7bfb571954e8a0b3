// Test seams over the shell's engine calls: a lock that another station holds, and a hook that
// runs the moment a file's lock is taken (another station's change landing just before it).
#pragma once

#include <functional>

#include "isam/engine.h"
#include "isam/status.h"
#include "shell/shell.h"

namespace stockhand::testing {

struct LockSeam {
  // LockFile on this file is refused by "another station" (10330).
  static inline KeyedFile* refuse = nullptr;
  // Runs once, right after the lock of `on` was taken.
  static inline KeyedFile* on = nullptr;
  static inline std::function<void()> then;
  static inline bool last_refused = false;

  static void Lock(KeyedFile* file) {
    last_refused = file == refuse;
    if (last_refused) return;
    LockFile(file);
    if (file == on && then) {
      auto run = std::move(then);
      then = nullptr;
      run();
    }
  }
  static bool Ok() {
    last_refused = false;
    return EngineOk();
  }
  static int16_t Error() { return last_refused ? int16_t{10330} : EngineError(); }

  static void Install(Shell& shell) {
    refuse = nullptr;
    on = nullptr;
    then = nullptr;
    last_refused = false;
    shell.engine = EngineCalls{Lock, Ok, Error};
  }
};

}  // namespace stockhand::testing
