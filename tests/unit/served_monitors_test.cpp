// Which areas the savers serve on a display of overlapping monitors.
#include <gtest/gtest.h>

#include "app/linux/served_monitors.h"

namespace {

using platform::portable::Monitor;

struct Case {
  const char* what;
  std::vector<Monitor> listed;
  // Compared as a whole list, so name, area, primary flag and order all have to match.
  std::vector<Monitor> served;
};

// Monitors that share a pixel become one area: the smallest rectangle around them, named after the
// largest, and primary if one of them is. For A at 0, 0 of 100 by 100 and B at 50, 20 of 200 by
// 100, the right edge is 250 and the bottom 120. B's 20000 pixels beat A's 10000, but the primary
// flag comes from A.
TEST(ServedMonitors, NoPixelTwiceAndEveryMonitorCovered) {
  // A single pass over the list would not do. C at 120, 0 meets neither A, which ends at 100, nor
  // B, which starts at row 50, yet it lies inside their union of 150 by 150. Edges that touch
  // share no pixel: A ends before column 1024, where B begins.
  const Case cases[] = {
      {"side by side, edges touching",
       {{"A", {0, 0, 1024, 768}, true}, {"B", {1024, 0, 800, 600}, false}},
       {{"A", {0, 0, 1024, 768}, true}, {"B", {1024, 0, 800, 600}, false}}},
      {"mirrored at another resolution",
       {{"laptop", {0, 0, 1280, 1024}, true}, {"projector", {0, 0, 1024, 768}, false}},
       {{"laptop", {0, 0, 1280, 1024}, true}}},
      {"the smaller mirror listed first",
       {{"projector", {0, 0, 1024, 768}, false}, {"laptop", {0, 0, 1280, 1024}, true}},
       {{"laptop", {0, 0, 1280, 1024}, true}}},
      {"split beside the output's whole monitor",
       {{"A", {0, 0, 1024, 768}, true},
        {"B", {1024, 0, 800, 600}, false},
        {"whole", {0, 0, 1824, 768}, false}},
       {{"whole", {0, 0, 1824, 768}, true}}},
      {"nested",
       {{"big", {0, 0, 1000, 1000}, false}, {"small", {100, 100, 200, 200}, false}},
       {{"big", {0, 0, 1000, 1000}, false}}},
      {"primary inside another",
       {{"big", {0, 0, 1000, 1000}, false}, {"small", {100, 100, 200, 200}, true}},
       {{"big", {0, 0, 1000, 1000}, true}}},
      {"partial overlap: their union, named after the first of equals",
       {{"A", {0, 0, 100, 100}, true}, {"B", {50, 50, 100, 100}, false}},
       {{"A", {0, 0, 150, 150}, true}}},
      {"partial overlap: named after the larger",
       {{"A", {0, 0, 100, 100}, true}, {"B", {50, 20, 200, 100}, false}},
       {{"B", {0, 0, 250, 120}, true}}},
      {"identical duplicates: the first listed, primary if either is",
       {{"A", {0, 0, 800, 600}, false}, {"A2", {0, 0, 800, 600}, true}},
       {{"A", {0, 0, 800, 600}, true}}},
      {"a union that meets a third monitor takes it in",
       {{"A", {0, 0, 100, 100}, true},
        {"B", {50, 50, 100, 100}, false},
        {"C", {120, 0, 30, 30}, false}},
       {{"A", {0, 0, 150, 150}, true}}},
      {"a union grown into a group listed before it",
       {{"C", {120, 0, 30, 30}, false},
        {"A", {0, 0, 100, 100}, true},
        {"B", {50, 50, 100, 100}, false}},
       {{"A", {0, 0, 150, 150}, true}}},
      {"groups keep the order of their first monitor",
       {{"far", {2000, 0, 640, 480}, false},
        {"A", {0, 0, 1024, 768}, true},
        {"over A", {0, 0, 1280, 1024}, false}},
       {{"far", {2000, 0, 640, 480}, false}, {"over A", {0, 0, 1280, 1024}, true}}},
      {"monitors of no area are left out",
       {{"off", {0, 0, 0, 768}, false}, {"on", {0, 0, 1024, 768}, true}},
       {{"on", {0, 0, 1024, 768}, true}}},
      {"none", {}, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(linux_program::ServedMonitors(c.listed), c.served) << c.what;
}

// A monitor added over one already covered: the covered one's saver is no longer wanted, the
// new one's serves both.
TEST(ServedMonitors, AMonitorAddedOverOneCoveredTakesItOver) {
  // The new monitor C is the larger, so the area takes its name, and A's primary flag passes to
  // it. D inside A is the smaller, so neither name nor area changes.
  const Monitor covered{"A", {0, 0, 1024, 768}, true};
  EXPECT_EQ(linux_program::ServedMonitors({covered}), std::vector<Monitor>{covered});
  EXPECT_EQ(linux_program::ServedMonitors({covered, {"C", {0, 0, 1824, 768}, false}}),
            (std::vector<Monitor>{{"C", {0, 0, 1824, 768}, true}}));
  // One added inside it changes nothing.
  EXPECT_EQ(linux_program::ServedMonitors({covered, {"D", {10, 10, 100, 100}, false}}),
            std::vector<Monitor>{covered});
}

// Gives a fixed list and a fixed answer on whether the monitors share one picture. The rest are
// inert replies: the claim succeeds, there is no descriptor to watch and nothing ever changes.
class FakeSource final : public platform::portable::MonitorSource {
 public:
  FakeSource(std::vector<Monitor> monitors, bool shared) : monitors_(monitors), shared_(shared) {}
  bool ClaimSaver() override { return true; }
  std::vector<Monitor> Monitors() override { return monitors_; }
  bool MonitorsShareOnePicture() const override { return shared_; }
  int ChangeDescriptor() override { return -1; }
  bool TakeChanges() override { return false; }

 private:
  std::vector<Monitor> monitors_;
  bool shared_;
};

// Wayland outputs that overlap in the layout still show pictures and covers of their own.
TEST(ServedMonitors, OnlyMonitorsOfOnePictureAreGrouped) {
  // B spans columns 1024 to 1823 and rows 0 to 599, wholly inside A, so grouping would leave A
  // alone.
  const std::vector<Monitor> overlapping{{"A", {0, 0, 2048, 1536}, true},
                                         {"B", {1024, 0, 800, 600}, false}};
  FakeSource own(overlapping, false), shared(overlapping, true);
  // With pictures of their own the list comes back as it was, overlap and all. The same list is
  // reduced to A once the source says the picture is shared.
  EXPECT_EQ(linux_program::ServedMonitors(own), overlapping);
  EXPECT_EQ(linux_program::ServedMonitors(shared),
            (std::vector<Monitor>{{"A", {0, 0, 2048, 1536}, true}}));
}

}  // namespace
