// The monitors of a run: which children the supervisor starts for them, how a child is told its
// monitor, and how the x11 display tidies what a server reports.
#include <gtest/gtest.h>

#include "app/linux/supervisor.h"
#include "platform/portable/backends/display/x11/monitors.h"

namespace {

namespace portable = platform::portable;
using linux_program::Assignment;

// In these cases the primary flag and the input flag agree, and the text has a single word, input
// or draw, for the role. The last case has an empty name and a negative origin, so the text must
// still parse when nothing follows the role and when the offsets carry their own minus sign.
TEST(MonitorAssignment, TextGoesBothWays) {
  const Assignment cases[] = {
      {{"DP-1", {0, 0, 1024, 768}, true}, true},
      {{"HDMI 2 (left)", {1024, 0, 800, 600}, false}, false},
      {{"", {-1920, -10, 1920, 1080}, false}, false},
  };
  for (const Assignment& assignment : cases) {
    std::string text = linux_program::FormatAssignment(assignment);
    std::optional<Assignment> back = linux_program::ParseAssignment(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(*back, assignment) << text;
  }
  // The round trip alone would still pass if the formatter and the parser changed together, so
  // this line pins the literal form: size, signed offsets, role, then the rest of the text as the
  // name, spaces and brackets included.
  EXPECT_EQ(linux_program::FormatAssignment(cases[1]), "800x600+1024+0 draw HDMI 2 (left)");
}

TEST(MonitorAssignment, OtherTextIsNone) {
  for (const char* text :
       {"", "800x600", "800x600+1+2", "800x600+1+2 input", "800x600+1+2 all A", "0x600+0+0 draw A",
        "800x-6+0+0 draw A", "800x600++1+0 draw A", "x600+0+0 draw A", "800x600+0+0draw A",
        "800 x600+0+0 draw A",
        // A far edge past int's range.
        "2147483647x1+1+0 input A", "1x2147483647+0+1 draw A", "1x1+2147483648+0 draw A"})
    EXPECT_FALSE(linux_program::ParseAssignment(text)) << text;
  // The largest area that still fits: 2147483646 + 1 puts the far edge at 2147483647, the top of
  // int, while one more in the width is refused above. A negative offset takes the place of the
  // plus sign.
  std::optional<Assignment> edge = linux_program::ParseAssignment("2147483646x1+1-5 draw A");
  ASSERT_TRUE(edge);
  EXPECT_EQ(edge->monitor.area, (portable::PixelArea{1, -5, 2147483646, 1}));
}

TEST(MonitorPlan, TheInputGoesWithThePrimaryMonitorElseTheFirst) {
  std::vector<portable::Monitor> monitors{{"A", {0, 0, 100, 100}, false},
                                          {"B", {100, 0, 50, 50}, true},
                                          {"C", {150, 0, 50, 50}, false}};
  std::vector<Assignment> plan = linux_program::PlanChildren(monitors);
  ASSERT_EQ(plan.size(), 3u);
  EXPECT_FALSE(plan[0].takesInput);
  EXPECT_TRUE(plan[1].takesInput);
  EXPECT_FALSE(plan[2].takesInput);
  EXPECT_EQ(plan[1].monitor.name, "B");

  monitors[1].primary = false;
  plan = linux_program::PlanChildren(monitors);
  EXPECT_TRUE(plan[0].takesInput);
  EXPECT_FALSE(plan[1].takesInput);
}

TEST(MonitorPlan, MonitorsOfNoAreaGetNoChild) {
  // The primary monitor here has no width, so it must be dropped before the input is given out.
  // Otherwise no child would take the input.
  std::vector<Assignment> plan = linux_program::PlanChildren(
      {{"off", {0, 0, 0, 768}, true}, {"on", {0, 0, 1024, 768}, false}});
  ASSERT_EQ(plan.size(), 1u);
  EXPECT_EQ(plan[0].monitor.name, "on");
  EXPECT_TRUE(plan[0].takesInput);
  EXPECT_TRUE(linux_program::PlanChildren({}).empty());
}

TEST(X11Monitors, RepeatedAreasAndExtraPrimariesAreLeftOut) {
  // Two entries with the same area become one, which keeps the first one's name and is primary if
  // either was. The entry of no size goes, and "right" loses its mark because "left" already holds
  // it.
  std::vector<portable::Monitor> tidy = portable::x11::TidyMonitors({
      {"left", {0, 0, 100, 100}, false},
      {"mirror", {0, 0, 100, 100}, true},
      {"none", {100, 0, 0, 0}, false},
      {"right", {100, 0, 100, 100}, true},
  });
  ASSERT_EQ(tidy.size(), 2u);
  EXPECT_EQ(tidy[0].name, "left");
  EXPECT_TRUE(tidy[0].primary);  // its mirror was the primary
  EXPECT_EQ(tidy[1].name, "right");
  EXPECT_FALSE(tidy[1].primary);  // one primary only

  // With no primary reported, the first monitor is made the primary one.
  tidy = portable::x11::TidyMonitors({{"a", {0, 0, 10, 10}, false}, {"b", {10, 0, 10, 10}, false}});
  EXPECT_TRUE(tidy[0].primary);
  EXPECT_FALSE(tidy[1].primary);
}

}  // namespace
