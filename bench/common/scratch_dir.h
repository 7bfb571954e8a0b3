// The scratch directory of one benchmark run: every store of the run lives in it, so that two
// runs at once, of the same benchmark or of different ones, never share a store.
#pragma once

#include <string>

#include "shell/test_dir.h"

namespace stockhand::bench {

// "stockhand-bench-<what>-XXXXXX" under TMPDIR (or /tmp), made at the first call and removed
// with everything in it at exit; its path() is empty when none could be made.
inline const TestDir& RunScratchDir(const std::string& what) {
  static const TestDir dir("stockhand-bench-" + what);
  return dir;
}

}  // namespace stockhand::bench
