// The real terminal: an ncursesw backend for the Console (library kit_terminal).
//
// It shows the cell buffer on the terminal (CP437 to Unicode in a UTF-8 locale, else what the
// locale's character set has, then the terminal's line-drawing set, then plain ASCII; PC
// attributes to colour pairs with bright colours through a 16-colour terminal or A_BOLD, blink
// through A_BLINK), sends only the changed cells, follows the cursor position and shape (a
// visible cursor is always shown again after a hidden one), and shows a clear message while the
// terminal is smaller than 80 x 25 (an xterm-like terminal is first asked to grow; the screen
// comes back whole when it is resized). A terminal without colours gets a monochrome rendering
// and reports no colour (text mode 7). The numeric keypad is kept in numeric mode, so that it
// types digits with NumLock on.
//
// Input runs in raw mode without flow control, so Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z arrive as
// keys; the escape delay is 25 ms, so Esc acts at once. Keys are translated by KeyDecoder; a
// character CP437 lacks is refused with a beep. Tones go to the PC speaker of a Linux virtual
// console (sound.h), the bell to the terminal.
//
// The terminal is always restored: by the destructor, and through an exit hook (base/exit_hooks.h)
// on every other way out (fatal stop, run-time error, SIGHUP, SIGTERM).
#pragma once

#include <memory>
#include <string>

#include "kit/backend.h"
#include "kit/clock.h"
#include "kit/console.h"

namespace stockhand {

// A real clock, the terminal backend and a Console over them. One may exist at a time.
class TerminalSession {
 public:
  // Starts ncurses on the controlling terminal. Returns null with a reason in *error when there
  // is no terminal to work on: standard input or output is not a tty, TERM is unset or unknown,
  // or the terminal cannot place the cursor (TERM=dumb).
  static std::unique_ptr<TerminalSession> Open(std::string* error);
  ~TerminalSession();  // restores the terminal
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  Console& console() { return *console_; }

 private:
  TerminalSession() = default;
  RealClock clock_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<Console> console_;
};

// Restores the terminal now (the exit hook calls it; harmless when not started or done already).
void RestoreTerminal();

}  // namespace stockhand
