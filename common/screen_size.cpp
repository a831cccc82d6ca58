/*
 * Converts the display size from twips to pixels, each axis by its own ratio: at 15 twips per
 * pixel, a width of 28800 twips becomes 1920 pixels.
 */
#include "common/screen_size.h"

#include "common/rounding.h"
#include "platform/runtime.h"

namespace common {

PixelSize PixelSizeFromTwips(double widthTwips, double heightTwips, double twipsPerPixelX,
                             double twipsPerPixelY) {
  return {RoundHalfEven(widthTwips / twipsPerPixelX), RoundHalfEven(heightTwips / twipsPerPixelY)};
}

PixelSize ScreenSizeInPixels() {
  return PixelSizeFromTwips(platform::ScreenWidthTwips(), platform::ScreenHeightTwips(),
                            platform::TwipsPerPixelX(), platform::TwipsPerPixelY());
}

}  // namespace common
