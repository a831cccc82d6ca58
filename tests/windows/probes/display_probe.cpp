// Prints what the run-time services report about the display, for a test that starts this
// program under a display resolution of its choosing.
#include <cstdio>

#include "common/screen_size.h"
#include "platform/runtime.h"

int main() {
  common::PixelSize size = common::ScreenSizeInPixels();
  std::printf("%.17g %.17g %.17g %.17g %d %d\n", platform::ScreenWidthTwips(),
              platform::ScreenHeightTwips(), platform::TwipsPerPixelX(), platform::TwipsPerPixelY(),
              size.width, size.height);
  return 0;
}
