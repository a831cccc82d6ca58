// What composing costs at least on a Wayland compositor (see compose.h): 20 times a second, a
// frame of COLUMNS columns of cells composed straight into the wl_shm buffer of the wayland
// display's own cover that is presented next, the output's picture in the cells. Runs until
// SIGTERM or SIGINT.  compose_wayland COLUMNS
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compose.h"
#include "platform/portable/gdi/bitmap.h"
#include "wayland_cover.h"

int main(int argc, char** argv) {
  const int columns = argc > 1 ? std::atoi(argv[1]) : 9;
  if (columns < 1) {
    std::fprintf(stderr, "compose_wayland: COLUMNS is a number above 0\n");
    return 2;
  }
  std::unique_ptr<platform::portable::Display> display =
      stand_in::OpenCoverDisplay("compose_wayland");
  if (!display) return 1;
  platform::portable::Surface& screen = display->Screen();
  const std::int32_t width = screen.Width(), height = screen.Height();
  // The output's picture, held as the saver's snapshot is.
  platform::portable::Bitmap snapshot(width, height);
  screen.ReadPixels({0, 0, width, height}, snapshot.pixels.data());
  const int rows = std::max(1, int(std::lround(double(columns) * height / width)));
  stand_in::EveryCoverTick(*display, [&](unsigned tick) {
    std::size_t stride = 0;
    if (std::uint32_t* pixels = screen.PixelsToWrite({0, 0, width, height}, stride))
      compose_stand_in::Compose({pixels, stride, width, height}, snapshot.pixels.data(), columns,
                                rows, tick, 0x00336699u);
  });
  return 0;
}
