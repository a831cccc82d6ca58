// How the Wayland floor programs present: through the wayland display's own cover of the first
// output, so that they pay exactly the presenting the saver pays and none of its drawing.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/constants.h"
#include "platform/portable/backends/display/wayland/wayland_display.h"
#include "ticks.h"

namespace stand_in {

// The display, or null after a line that says why.
inline std::unique_ptr<platform::portable::Display> OpenCoverDisplay(const char* program) {
  std::string whyNot;
  std::unique_ptr<platform::portable::Display> display =
      platform::portable::OpenWaylandDisplay(platform::portable::WaylandCoverRequest{}, whyNot);
  if (!display) std::fprintf(stderr, "%s: %s\n", program, whyNot.c_str());
  // After the display's own handlers: these programs have no windows for them to close.
  if (display) StopOnEndSignals();
  return display;
}

// frame(tick) draws into the screen; it is presented, 20 a second, until an end signal.
template <typename Frame>
void EveryCoverTick(platform::portable::Display& display, Frame frame) {
  platform::portable::Surface& screen = display.Screen();
  const platform::HWND window{1};
  const platform::portable::WindowNotice cover{
      window, {0, 0, screen.Width(), screen.Height()}, 0, 0, true, true};
  display.WindowCreated(cover);
  display.WindowChanged(cover);
  std::uint32_t next = display.NowMs();
  for (unsigned tick = 0; !stop; ++tick) {
    frame(tick);
    next += 50;
    // Presents the frame, then sleeps until the next tick; input is of no interest.
    while (!stop && display.WaitForInput(next)) {
    }
  }
  display.WindowDestroyed(window);
}

}  // namespace stand_in
