// The keyboard's lock flags on Linux: NumLock through the KDGKBLED / KDSKBLED ioctls of a
// virtual console.
//
// On a Linux virtual console the kernel keeps the NumLock state that decides whether the keypad
// sends digits or cursor keys; the ioctls read and change it (the LED follows). Everywhere else
// (an X terminal, ssh, tmux) the state belongs to the terminal or the X server, out of the
// program's reach, and switching it off does nothing.
#pragma once

namespace stockhand {

class ConsoleKeyboardFlags {
 public:
  // Probes `fd` (normally the terminal's descriptor) for a Linux virtual console.
  explicit ConsoleKeyboardFlags(int fd);

  bool available() const { return available_; }
  // Clears NumLock when it is set, keeping the other lock flags and the defaults. Nothing when
  // not available or when the console refuses.
  void NumLockOff();

 private:
  int fd_;
  bool available_;
};

}  // namespace stockhand
