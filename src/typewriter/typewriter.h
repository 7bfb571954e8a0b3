// The typewriter emulator: a one-line typewriter on the screen whose lines go to the printer with
// print attributes, margins and tab stops.
//
// The operator types and edits one line at a time on row 20 between the margins and prints it
// with Return; Esc (or ^Q, Ctrl+Home) prints the line and leaves. F1..F10 switch the attributes
// at the cursor's column; they act on paper from that character on. The last seven printed lines
// stay on rows 13 to 19. The printer port starts as LPT1 at every entry and ^L switches between
// LPT1 and LPT2. Margins and tab stops (TypewriterSetup) last for the whole run; insert mode, the
// paper-end alert, the line number, the attributes and the history start afresh at each entry.
//
// The printer is reached through TypewriterPrinter, a narrow seam over the printer ports: the
// readiness test, and the checked send whose STOP message lets the operator fix the printer or
// cancel with Esc. A cancel drops the rest of the line being sent, its line end and the paper-end
// code after it; the line still enters the history. A cancel at the printer reset on entry
// returns to the main menu at once.
#pragma once

#include <string_view>

#include "shell/shell.h"
#include "typewriter/parameters.h"

namespace stockhand {

inline constexpr int kLpt1 = 0;
inline constexpr int kLpt2 = 1;

class TypewriterPrinter {
 public:
  virtual ~TypewriterPrinter() = default;
  // True when the printer on `port` (0 LPT1, 1 LPT2) is ready.
  virtual bool Ready(int port) = 0;
  // Waits for the printer to be ready (the STOP message; Esc sets `cancel`), then, unless
  // cancelled, sends `bytes` (at most 255) unchanged.
  virtual void Send(std::string_view bytes, int port, bool& cancel) = 0;
};

// Main-menu item "Typewriter Emulator Function": runs the typewriter until the exit command and
// leaves the screen cleared in white.
void RunTypewriter(Shell& shell, TypewriterSetup& setup, TypewriterPrinter& printer);

}  // namespace stockhand
