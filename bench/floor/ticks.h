// What the floor programs share: they run until SIGTERM or SIGINT, a frame a tick, 20 a second.
#pragma once

#include <signal.h>
#include <time.h>

namespace stand_in {

inline volatile sig_atomic_t stop = 0;

inline void StopOnEndSignals() {
  signal(SIGTERM, [](int) { stop = 1; });
  signal(SIGINT, [](int) { stop = 1; });
}

// frame(tick) every 50 ms until an end signal.
template <typename Frame>
void EveryTick(Frame frame) {
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  for (unsigned tick = 0; !stop; ++tick) {
    frame(tick);
    next.tv_nsec += 50'000'000;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  }
}

}  // namespace stand_in
