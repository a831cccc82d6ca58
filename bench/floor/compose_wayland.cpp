// What composing costs at least on a Wayland compositor (see compose.h): 20 times a second, a
// frame of COLUMNS columns of cells composed straight into the wl_shm buffer of the wayland
// display's own cover that is presented next, the output's picture in the cells. Runs until
// SIGTERM or SIGINT.  compose_wayland COLUMNS
#include <signal.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "compose.h"
#include "platform/portable/gdi/bitmap.h"

#include "platform/constants.h"
#include "platform/portable/backends/display/wayland/wayland_display.h"

namespace {

volatile sig_atomic_t stop = 0;

void Stop(int) {
  stop = 1;
}

}  // namespace

int main(int argc, char** argv) {
  const int columns = argc > 1 ? std::atoi(argv[1]) : 9;
  if (columns < 1) {
    std::fprintf(stderr, "compose_wayland: COLUMNS is a number above 0\n");
    return 2;
  }
  namespace portable = platform::portable;
  std::string whyNot;
  std::unique_ptr<portable::Display> display =
      portable::OpenWaylandDisplay(portable::WaylandCoverRequest{}, whyNot);
  if (!display) {
    std::fprintf(stderr, "compose_wayland: %s\n", whyNot.c_str());
    return 1;
  }
  // After the display's own handlers: this program has no windows for them to close.
  signal(SIGTERM, Stop);
  signal(SIGINT, Stop);
  portable::Surface& screen = display->Screen();
  const std::int32_t width = screen.Width(), height = screen.Height();
  // The output's picture, held as the saver's snapshot is.
  portable::Bitmap snapshot(width, height);
  screen.ReadPixels({0, 0, width, height}, snapshot.pixels.data());
  const int rows = std::max(1, int(std::lround(double(columns) * height / width)));
  const platform::HWND window{1};
  const portable::WindowNotice cover{window, {0, 0, width, height}, 0, 0, true, true};
  display->WindowCreated(cover);
  display->WindowChanged(cover);
  std::uint32_t next = display->NowMs();
  for (std::uint64_t tick = 0; !stop; ++tick) {
    std::size_t stride = 0;
    if (std::uint32_t* pixels = screen.PixelsToWrite({0, 0, width, height}, stride))
      compose_stand_in::Compose({pixels, stride, width, height}, snapshot.pixels.data(), columns,
                                rows, unsigned(tick), 0x00336699u);
    next += 50;
    // Presents the frame, then sleeps until the next tick; input is of no interest.
    while (!stop && display->WaitForInput(next)) {
    }
  }
  display->WindowDestroyed(window);
  return 0;
}
