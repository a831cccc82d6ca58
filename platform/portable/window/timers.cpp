#include <algorithm>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/runtime/fault_injection.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/window/windowing.h"
#include "platform/window.h"

namespace platform {
namespace {

// The bounds Windows puts on a timer's period.
constexpr UINT kShortestPeriodMs = 10;
constexpr UINT kLongestPeriodMs = 0x7FFFFFFF;

struct Timer {
  HWND window;
  UINT_PTR id;
  UINT periodMs;
  std::uint32_t dueMs;
};

std::vector<Timer>& Timers() {
  static std::vector<Timer> timers;
  return timers;
}

// Times on the device clock may wrap; they are compared by their distance from now.
std::int32_t FromNow(std::uint32_t timeMs, std::uint32_t nowMs) {
  return std::int32_t(timeMs - nowMs);
}

const Timer* Earliest(std::uint32_t nowMs) {
  const Timer* earliest = nullptr;
  for (const Timer& timer : Timers())
    if (!earliest || FromNow(timer.dueMs, nowMs) < FromNow(earliest->dueMs, nowMs))
      earliest = &timer;
  return earliest;
}

auto Named(HWND window, UINT_PTR timerId) {
  return [=](const Timer& timer) { return timer.window == window && timer.id == timerId; };
}

}  // namespace

namespace portable {

std::optional<std::uint32_t> NextTimerDue(std::uint32_t nowMs) {
  const Timer* earliest = Earliest(nowMs);
  if (!earliest) return std::nullopt;
  return earliest->dueMs;
}

// WM_TIMER is made only when the queue is empty, and the next one counts from now: a timer
// that was due many times over while the program was busy gives one message, not many.
std::optional<MSG> TakeDueTimer(std::uint32_t nowMs) {
  Timer* earliest = const_cast<Timer*>(Earliest(nowMs));
  if (!earliest || FromNow(earliest->dueMs, nowMs) > 0) return std::nullopt;
  earliest->dueMs = nowMs + earliest->periodMs;
  return MSG{earliest->window, WM_TIMER, WPARAM(earliest->id), 0, nowMs, {}};
}

void KillWindowTimers(HWND window) {
  std::erase_if(Timers(), [window](const Timer& timer) { return timer.window == window; });
}

std::optional<UINT> TimerPeriodOf(HWND window, UINT_PTR timerId) {
  auto found = std::ranges::find_if(Timers(), Named(window, timerId));
  if (found == Timers().end()) return std::nullopt;
  return found->periodMs;
}

void ResetTimers() {
  Timers().clear();
}

}  // namespace portable

UINT_PTR SetTimer(HWND window, UINT_PTR timerId, UINT elapseMs) {
  if (portable::ShouldFail("SetTimer")) return 0;
  // Only window timers: the program has no use for thread timers.
  if (!portable::FindWindow(window)) return 0;
  UINT period = std::clamp(elapseMs, kShortestPeriodMs, kLongestPeriodMs);
  std::uint32_t due = portable::CurrentDisplay().NowMs() + period;
  auto found = std::ranges::find_if(Timers(), Named(window, timerId));
  if (found != Timers().end()) {
    found->periodMs = period;
    found->dueMs = due;
  } else {
    Timers().push_back(Timer{window, timerId, period, due});
  }
  return timerId != 0 ? timerId : 1;
}

BOOL KillTimer(HWND window, UINT_PTR timerId) {
  auto found = std::ranges::find_if(Timers(), Named(window, timerId));
  if (found == Timers().end()) return 0;
  Timers().erase(found);
  return 1;
}

}  // namespace platform
