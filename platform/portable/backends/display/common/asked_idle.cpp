#include "platform/portable/backends/display/common/asked_idle.h"

#include <algorithm>

namespace platform::portable::display_common {
namespace {

// How often to look for the user's return when only that is awaited.
constexpr int kActivityLookMs = 1000;

}  // namespace

void AskedIdle::Arm(std::uint32_t idleMs, bool afterActivity, std::uint64_t nowMs) {
  idleMs_ = idleMs;
  armedMs_ = nowMs;
  afterActivity_ = afterActivity;
  activitySeen_ = false;
}

IdleSource::Check AskedIdle::Told(std::uint64_t idleNowMs, std::uint64_t nowMs) {
  const std::uint64_t sinceArm = nowMs > armedMs_ ? nowMs - armedMs_ : 0;
  // Idle for less than the wait has lasted: there was input since it was armed.
  if (idleNowMs < sinceArm) activitySeen_ = true;
  IdleSource::Check check;
  if (afterActivity_ && !activitySeen_) {
    check.askAgainMs = kActivityLookMs;
    return check;
  }
  const std::uint64_t counted = std::min(idleNowMs, sinceArm);
  if (counted >= idleMs_) {
    check.idle = true;
    return check;
  }
  check.askAgainMs = int(std::min<std::uint64_t>(idleMs_ - counted, 1u << 30));
  return check;
}

}  // namespace platform::portable::display_common
