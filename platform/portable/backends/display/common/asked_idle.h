// The rule of the idle sources that are asked for the idle time rather than told when it is
// reached (GNOME's idle monitor, X11's screen-saver extension).
#pragma once

#include <cstdint>

#include "platform/portable/seams/idle.h"

namespace platform::portable::display_common {

class AskedIdle {
 public:
  void Arm(std::uint32_t idleMs, bool afterActivity, std::uint64_t nowMs);
  // `idleNowMs`: the session's idle time now, as the desktop tells it. Only idle time since the
  // wait was armed counts, so that a run that ended without input is not started again at once.
  IdleSource::Check Told(std::uint64_t idleNowMs, std::uint64_t nowMs);

 private:
  std::uint32_t idleMs_ = 0;
  std::uint64_t armedMs_ = 0;
  bool afterActivity_ = false;
  bool activitySeen_ = false;
};

}  // namespace platform::portable::display_common
