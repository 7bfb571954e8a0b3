// The device behind a Console: where the screen is shown, where keys come from, where tones go.
//
// Two backends exist: HeadlessBackend (headless.h), which tests drive with a script of keys on a
// virtual clock, and the ncursesw terminal backend (terminal.h, its own library kit_terminal so
// that the pure kit never links ncurses). The Console calls Present before it waits for a key or
// for time to pass, so the backend sees every state the operator could see.
#pragma once

#include <cstdint>

#include "kit/keys.h"
#include "kit/screen.h"

namespace stockhand {

enum class CursorShape : uint8_t {
  kNormal,  // the underline cursor
  kBlock,   // the full-cell cursor
  kHidden,
};

class Backend {
 public:
  virtual ~Backend() = default;

  // Shows `cells` with the cursor at (row, col) (1-based screen position) in `shape`.
  virtual void Present(const ScreenImage& cells, int row, int col, CursorShape shape) = 0;

  // True when a key has arrived and not yet been taken. Never blocks, never advances time.
  virtual bool KeyWaiting() = 0;
  // Waits until a key is waiting or `timeout_ms` has passed (-1: no limit); returns KeyWaiting().
  // The terminal backend sleeps; the headless one advances its virtual clock.
  virtual bool WaitForKey(int timeout_ms) = 0;
  // REQUIRES: KeyWaiting(). Removes and returns the oldest waiting key.
  virtual PcKey TakeKey() = 0;

  // Starts a tone of `hz` on the speaker; 0 is silence. Where no speaker can be reached, nothing.
  virtual void Tone(int hz) = 0;
  // The terminal's bell (the bell character written to the screen).
  virtual void Bell() = 0;
  // Switches the keyboard's NumLock off where the device lets the program do so (a Linux
  // virtual console); elsewhere nothing.
  virtual void NumLockOff() {}

  // True when the device shows colours; false selects the monochrome scheme (text mode 7).
  virtual bool HasColour() const = 0;
};

}  // namespace stockhand
