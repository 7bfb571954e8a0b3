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
// Every output goes to the port through SendToPrinter (shell/printer_checks.h), whose STOP message
// lets the operator fix a printer that is not ready or cancel with Esc. A cancel drops the rest of
// the line being sent, its line end and the paper-end code after it; the line still enters the
// history. A cancel at the printer reset on entry returns to the main menu at once.
#pragma once

#include "kit/printers.h"
#include "shell/shell.h"
#include "typewriter/parameters.h"

namespace stockhand {

// Main-menu item "Typewriter Emulator Function": runs the typewriter until the exit command and
// leaves the screen cleared in white.
void RunTypewriter(Shell& shell, TypewriterSetup& setup, Printers& printers);

}  // namespace stockhand
