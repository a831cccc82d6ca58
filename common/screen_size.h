#pragma once

#include <cstdint>

namespace common {

struct PixelSize {
  std::int32_t width;
  std::int32_t height;
};

// Twips divided by twips per pixel, each axis rounded half to even.
PixelSize PixelSizeFromTwips(double widthTwips, double heightTwips, double twipsPerPixelX,
                             double twipsPerPixelY);

// The primary display's size in pixels, from the run-time services.
PixelSize ScreenSizeInPixels();

}  // namespace common
