#include "kit/clock.h"

#include <ctime>

namespace stockhand {

namespace {
int64_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
}  // namespace

RealClock::RealClock() : start_ms_(MonotonicMs()) {}

int64_t RealClock::NowMs() {
  return MonotonicMs() - start_ms_;
}

void RealClock::Delay(int ms) {
  if (ms <= 0) return;
  timespec want{ms / 1000, static_cast<long>(ms % 1000) * 1000000L};
  timespec left{};
  // A signal (a terminal resize) may cut the sleep short: sleep the rest.
  while (nanosleep(&want, &left) != 0) want = left;
}

}  // namespace stockhand
