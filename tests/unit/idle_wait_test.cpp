// The rule of the idle sources that are asked for the session's idle time (GNOME's idle monitor,
// X11's screen-saver extension): only idle time since the wait was armed counts, and after a
// failed run only idle time that follows the user's return.
#include <gtest/gtest.h>

#include "platform/portable/backends/display/common/asked_idle.h"

namespace {

using platform::portable::display_common::AskedIdle;

TEST(AskedIdle, OnlyIdleTimeSinceTheWaitWasArmedCounts) {
  struct Case {
    const char* what;
    std::uint64_t idleNow, sinceArm;
    bool idle;
    int askAgainMs;  // when not idle
  } cases[] = {
      {"idle long before the wait: the wait's own time counts", 60000, 500, false, 1500},
      {"the wait's time reached", 60000, 2000, true, 0},
      {"input since: the idle time counts", 300, 5000, false, 1700},
      {"idle exactly the time", 2000, 2000, true, 0},
      {"just armed", 0, 0, false, 2000},
  };
  for (const Case& c : cases) {
    AskedIdle asked;
    asked.Arm(2000, false, 1000);
    auto check = asked.Told(c.idleNow, 1000 + c.sinceArm);
    EXPECT_EQ(check.idle, c.idle) << c.what;
    if (!c.idle) {
      EXPECT_EQ(check.askAgainMs, c.askAgainMs) << c.what;
    }
    EXPECT_FALSE(check.fault) << c.what;
  }
}

TEST(AskedIdle, AfterAFailedRunTheUserMustComeBackFirst) {
  AskedIdle asked;
  asked.Arm(2000, true, 0);
  // Nobody there since: however long, no start.
  EXPECT_FALSE(asked.Told(50000, 30000).idle);
  EXPECT_FALSE(asked.Told(80000, 60000).idle);
  // Input at 61 s (idle 1 s at 62 s), then idle again for the wait's time.
  EXPECT_FALSE(asked.Told(1000, 62000).idle);
  EXPECT_TRUE(asked.Told(2000, 63000).idle);
}

}  // namespace
