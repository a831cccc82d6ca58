// The wayland display's pure parts: the captured picture turned upright by the output's
// transform, the capture's choice of format, and the outputs as monitors. No compositor needed.
#include <gtest/gtest.h>

#include <wayland-client-protocol.h>

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/ext_capture.h"
#include "platform/portable/backends/display/wayland/monitors.h"
#include "platform/portable/backends/display/wayland/portal_screenshot.h"

namespace {

namespace wayland = platform::portable::wayland;

// A 3 x 2 buffer numbered in reading order: 0 1 2 / 3 4 5.
wayland::Picture Scanned() {
  return {3, 2, {0, 1, 2, 3, 4, 5}};
}

TEST(WaylandCapture, TheOutputsTransformIsUndone) {
  struct Case {
    std::int32_t transform;
    std::int32_t width, height;
    std::vector<std::uint32_t> shown;
  };
  // wl_output turns the desktop counter-clockwise (flipped first for 4 to 7) into the buffer:
  // the desktop is the buffer turned back.
  const Case cases[] = {
      {0, 3, 2, {0, 1, 2, 3, 4, 5}}, {1, 2, 3, {3, 0, 4, 1, 5, 2}}, {2, 3, 2, {5, 4, 3, 2, 1, 0}},
      {3, 2, 3, {2, 5, 1, 4, 0, 3}}, {4, 3, 2, {2, 1, 0, 5, 4, 3}}, {5, 2, 3, {0, 3, 1, 4, 2, 5}},
      {6, 3, 2, {3, 4, 5, 0, 1, 2}}, {7, 2, 3, {5, 2, 4, 1, 3, 0}},
  };
  for (const Case& c : cases) {
    wayland::Picture shown = wayland::Upright(Scanned(), c.transform);
    EXPECT_EQ(shown.width, c.width) << "transform " << c.transform;
    EXPECT_EQ(shown.height, c.height) << "transform " << c.transform;
    EXPECT_EQ(shown.pixels, c.shown) << "transform " << c.transform;
  }
}

TEST(WaylandCapture, TheStandardCaptureTakesTheFirstFormatItReadsOfThoseOffered) {
  struct Case {
    std::vector<std::uint32_t> offered;
    std::optional<std::uint32_t> chosen;
  };
  const Case cases[] = {
      {{WL_SHM_FORMAT_XRGB8888}, WL_SHM_FORMAT_XRGB8888},
      // Its own order, not the compositor's: XRGB8888 needs no channels swapped.
      {{WL_SHM_FORMAT_ABGR8888, WL_SHM_FORMAT_ARGB8888, WL_SHM_FORMAT_XRGB8888},
       WL_SHM_FORMAT_XRGB8888},
      {{WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_XBGR8888}, WL_SHM_FORMAT_XBGR8888},
      {{WL_SHM_FORMAT_ABGR8888}, WL_SHM_FORMAT_ABGR8888},
      {{WL_SHM_FORMAT_RGB565, WL_SHM_FORMAT_XRGB2101010}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wayland::ReadableShmFormat(c.offered), c.chosen) << c.offered.size() << " offered";
}

TEST(WaylandMonitors, OutputsThatToldAllOnceEachTheFirstPrimary) {
  wayland::Globals globals;
  auto add = [&](const char* name, std::int32_t x, std::int32_t w, std::int32_t h,
                 std::int32_t transform, bool done) {
    auto output = std::make_unique<wayland::Output>();
    output->name = name;
    output->x = x;
    output->modeWidth = w;
    output->modeHeight = h;
    output->transform = transform;
    output->done = done;
    globals.outputs.push_back(std::move(output));
  };
  add("A", 0, 1024, 768, 0, true);
  add("B", 1024, 1280, 720, 1, true);  // turned: 720 wide
  add("C", 0, 1024, 768, 0, true);     // mirrors A
  add("D", 2048, 800, 600, 0, false);  // not told everything yet
  std::vector<platform::portable::Monitor> monitors = wayland::MonitorsOf(globals);
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0], (platform::portable::Monitor{"A", {0, 0, 1024, 768}, true}));
  EXPECT_EQ(monitors[1], (platform::portable::Monitor{"B", {1024, 0, 720, 1280}, false}));
}

}  // namespace

namespace {

// The desktop portal's picture is of the whole desktop: an output is its part at the output's
// place, and a part the picture does not hold is refused.
TEST(WaylandPortalPicture, AnOutputIsItsPartOfTheDesktop) {
  // 4 x 2, numbered in reading order.
  const wayland::Picture desktop{4, 2, {0, 1, 2, 3, 4, 5, 6, 7}};
  auto right = wayland::Cut(desktop, 2, 0, 2, 2);
  ASSERT_TRUE(right);
  EXPECT_EQ(right->pixels, (std::vector<std::uint32_t>{2, 3, 6, 7}));
  EXPECT_EQ(wayland::Cut(desktop, 0, 0, 4, 2)->pixels, desktop.pixels);
  EXPECT_FALSE(wayland::Cut(desktop, 3, 0, 2, 2));
  EXPECT_FALSE(wayland::Cut(desktop, 0, 1, 4, 2));
  EXPECT_FALSE(wayland::Cut(desktop, -1, 0, 2, 2));
}

}  // namespace
