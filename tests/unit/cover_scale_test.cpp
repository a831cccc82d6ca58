// How the cover's buffer, always of the output's pixels, is put on the surface the compositor
// configured: pixel for pixel at whole scales, through the viewport at fractions, and with no
// viewport at the largest whole scale that still covers the surface.
#include <gtest/gtest.h>

#include "platform/portable/backends/display/wayland/cover.h"

namespace {

using platform::portable::wayland::CoverScale;
using platform::portable::wayland::ScaleFor;

TEST(CoverScale, WholeScalesPixelForPixelFractionsThroughTheViewport) {
  struct Case {
    const char* what;
    std::int32_t width, height;
    std::uint32_t configuredWidth, configuredHeight;
    bool viewport;
    CoverScale expected;
  };
  const Case cases[] = {
      {"scale 1", 1024, 768, 1024, 768, true, {1, -1, -1}},
      {"scale 2", 1280, 720, 640, 360, true, {2, -1, -1}},
      {"scale 2, no viewport", 1280, 720, 640, 360, false, {2, -1, -1}},
      {"scale 1.25", 1000, 750, 800, 600, true, {1, 800, 600}},
      {"scale 1.5", 1200, 900, 800, 600, true, {1, 800, 600}},
      {"scale 1.5, a size rounded", 1024, 768, 683, 512, true, {1, 683, 512}},
      {"scale 2.5", 2000, 1500, 800, 600, true, {1, 800, 600}},
      {"scale 1.5, no viewport: scale 1, cut", 1200, 900, 800, 600, false, {1, -1, -1}},
      {"scale 2.5, no viewport: scale 2, cut", 2000, 1500, 800, 600, false, {2, -1, -1}},
      {"turned at scale 2", 720, 1280, 360, 640, true, {2, -1, -1}},
      {"axes at different scales", 1280, 720, 640, 720, true, {1, 640, 720}},
      {"larger than the output", 800, 600, 1024, 768, true, {1, 1024, 768}},
      {"larger than the output, no viewport", 800, 600, 1024, 768, false, {1, -1, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleFor(c.width, c.height, c.configuredWidth, c.configuredHeight, c.viewport),
              c.expected)
        << c.what;
}

}  // namespace
