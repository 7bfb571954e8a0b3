// The screen of a list while it prints, and the Esc that stops it.
#pragma once

#include <string_view>

#include "shell/shell.h"

namespace stockhand {

inline constexpr std::string_view kStopPrintHint = "   Push the `Esc` key to stop print and exit.";

// Clears the screen and writes, from column 5 of row 12, `what` in blinking white and then
// `hint` in white.
void ShowPrintingBanner(Shell& shell, std::string_view what, std::string_view hint);

// After each record a list polls the keyboard: a waiting key is read and true comes back when
// it was Esc. Other keys are read and ignored; with no key waiting, false.
bool EscWaiting(Shell& shell);

}  // namespace stockhand
