// Time for the screens: the current time and delays, real or virtual.
//
// Flash messages, countdowns and tones wait on a Clock. RealClock sleeps; VirtualClock advances at
// once, so a test of a four-second message takes no time. Waiting for a key with a time limit is
// the Backend's (backend.h), because only it knows when keys arrive; the headless backend moves
// the VirtualClock forward to the arrival of the next scripted key.
#pragma once

#include <cstdint>

namespace stockhand {

class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds since an arbitrary start (0 for a fresh VirtualClock). Never goes back.
  virtual int64_t NowMs() = 0;
  // Lets `ms` milliseconds pass (nothing for ms <= 0).
  virtual void Delay(int ms) = 0;
};

// Monotonic time; Delay sleeps.
class RealClock : public Clock {
 public:
  RealClock();
  int64_t NowMs() override;
  void Delay(int ms) override;

 private:
  int64_t start_ms_;
};

// Time that moves only when the program waits: Delay(ms) adds ms at once.
class VirtualClock : public Clock {
 public:
  int64_t NowMs() override { return now_ms_; }
  void Delay(int ms) override {
    if (ms > 0) now_ms_ += ms;
  }
  // Moves the time to `ms` if that is later than now.
  void AdvanceTo(int64_t ms) {
    if (ms > now_ms_) now_ms_ = ms;
  }

 private:
  int64_t now_ms_ = 0;
};

}  // namespace stockhand
