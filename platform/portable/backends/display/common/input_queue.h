// Input waiting for the program. Pointer motion is coalesced as Windows does: at most one
// WM_MOUSEMOVE waits at a time, carrying the latest position.
#pragma once

#include <time.h>

#include <cstdint>
#include <deque>
#include <optional>

#include "platform/portable/seams/display.h"

namespace platform::portable::display_common {

// Milliseconds of the monotonic clock: the displays' time of input and timers.
inline std::uint64_t MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1'000'000;
}

class InputQueue {
 public:
  void Push(const InputEvent& event);
  std::optional<InputEvent> Take();
  bool Empty() const { return waiting_.empty(); }

 private:
  std::deque<InputEvent> waiting_;
};

}  // namespace platform::portable::display_common
