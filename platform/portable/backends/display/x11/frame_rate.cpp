#include "platform/portable/backends/display/x11/frame_rate.h"

#include <cstdio>
#include <cstring>

namespace platform::portable::x11 {
namespace {

constexpr std::uint32_t kPeriodMs = 1000;
// Where and how large other hacks draw their rate: an 18-point bold monospace face, 10 pixels in
// from the lower left corner. The X server may lack the face; the plainer ones follow.
constexpr int kMargin = 10;
constexpr const char* kFonts[] = {"-*-courier-bold-r-normal-*-*-180-*-*-m-*-iso8859-1",
                                  "-*-courier-bold-r-normal-*-*-180-*-*-*-*-*-*",
                                  "-misc-fixed-bold-r-normal--18-*-*-*-*-*-iso8859-1", "9x18bold",
                                  "fixed"};

}  // namespace

FrameRate::FrameRate(const Connection& connection) : connection_(connection) {
  ::Display* display = connection.display;
  for (const char* name : kFonts)
    if ((font_ = XLoadQueryFont(display, name))) break;
  XGCValues values{};
  values.foreground = WhitePixel(display, connection.screen);
  values.background = BlackPixel(display, connection.screen);
  values.graphics_exposures = False;
  unsigned long mask = GCForeground | GCBackground | GCGraphicsExposures;
  if (font_) {
    values.font = font_->fid;
    mask |= GCFont;
  }
  gc_ = XCreateGC(display, connection.root, mask, &values);
}

FrameRate::~FrameRate() {
  if (gc_) XFreeGC(connection_.display, gc_);
  if (font_) XFreeFont(connection_.display, font_);
}

void FrameRate::FramePresented(Window window, int height, std::uint32_t nowMs) {
  if (!countingSince_) countingSince_ = nowMs;
  ++frames_;
  const std::uint32_t elapsed = nowMs - *countingSince_;
  if (elapsed >= kPeriodMs) {
    shown_ = frames_ * 1000.0 / elapsed;
    frames_ = 0;
    countingSince_ = nowMs;
  }
  // Until a second has passed there is no rate to tell.
  if (!shown_ || !font_) return;
  char text[32];
  const int length = std::snprintf(text, sizeof text, "FPS: %.1f", *shown_);
  const int baseline = height - kMargin - font_->descent;
  XDrawImageString(connection_.display, window, gc_, kMargin, baseline, text, length);
}

}  // namespace platform::portable::x11
