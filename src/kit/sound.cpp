#include "kit/sound.h"

#include <linux/kd.h>
#include <sys/ioctl.h>

namespace stockhand {

namespace {
// The PC's timer clock: KIOCSOUND takes its divisor.
constexpr long kTimerHz = 1193180;
}  // namespace

ConsoleSpeaker::ConsoleSpeaker(int fd) : fd_(fd) {
  // Only a Linux virtual console answers KDGKBTYPE; a pseudo-terminal refuses it.
  char type = 0;
  available_ = fd_ >= 0 && ioctl(fd_, KDGKBTYPE, &type) == 0;
}

ConsoleSpeaker::~ConsoleSpeaker() {
  if (sounding_) Tone(0);
}

void ConsoleSpeaker::Tone(int hz) {
  if (!available_) return;
  const bool on = hz >= 20 && hz <= 20000;
  // Failure is harmless: the speaker simply stays as it was.
  (void)ioctl(fd_, KIOCSOUND, on ? kTimerHz / hz : 0);
  sounding_ = on;
}

}  // namespace stockhand
