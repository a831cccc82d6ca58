// The floor of a full-screen effect on a Wayland compositor: 20 times a second, one full frame
// copied into a wl_shm buffer of an overlay that covers the first output, with one attach,
// damage and commit. It goes through the wayland display's own cover, so it pays exactly the
// presenting the saver pays and none of its drawing. Runs until SIGTERM or SIGINT.
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/constants.h"
#include "platform/portable/backends/display/wayland/wayland_display.h"

namespace {

volatile sig_atomic_t stop = 0;

void Stop(int) {
  stop = 1;
}

}  // namespace

int main() {
  namespace portable = platform::portable;
  std::string whyNot;
  std::unique_ptr<portable::Display> display =
      portable::OpenWaylandDisplay(portable::WaylandCoverRequest{}, whyNot);
  if (!display) {
    std::fprintf(stderr, "floor_wayland: %s\n", whyNot.c_str());
    return 1;
  }
  // After the display's own handlers: this program has no windows for them to close.
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  portable::Surface& screen = display->Screen();
  const std::int32_t width = screen.Width(), height = screen.Height();
  // Two frames that differ everywhere, so that every tick really changes the picture.
  std::vector<std::uint32_t> frames[2] = {
      std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0x00336699u),
      std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0x00996633u)};
  const platform::HWND window{1};
  const portable::WindowNotice cover{window, {0, 0, width, height}, 0, 0, true, true};
  display->WindowCreated(cover);
  display->WindowChanged(cover);
  std::uint32_t next = display->NowMs();
  for (std::uint64_t tick = 0; !stop; ++tick) {
    screen.WritePixels({0, 0, width, height}, frames[tick % 2].data());
    next += 50;
    // Presents the frame, then sleeps until the next tick; input is of no interest.
    while (!stop && display->WaitForInput(next)) {
    }
  }
  display->WindowDestroyed(window);
  return 0;
}
