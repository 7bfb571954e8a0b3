#include "kit/keyboard_flags.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace stockhand {

ConsoleKeyboardFlags::ConsoleKeyboardFlags(int fd) : fd_(fd) {
  // Only a Linux virtual console answers KDGKBLED; a pseudo-terminal refuses it.
  char flags = 0;
  available_ = fd_ >= 0 && ioctl(fd_, KDGKBLED, &flags) == 0;
}

void ConsoleKeyboardFlags::NumLockOff() {
  if (!available_) return;
  char flags = 0;
  if (ioctl(fd_, KDGKBLED, &flags) != 0 || (flags & LED_NUM) == 0) return;
  // The low three bits are the flags now, bits 4 to 6 their defaults; only NumLock changes.
  // A refusal leaves the keypad as it was, which the typewriter also copes with.
  (void)ioctl(fd_, KDSKBLED, static_cast<unsigned long>(flags & ~LED_NUM & 0x77));
}

}  // namespace stockhand
