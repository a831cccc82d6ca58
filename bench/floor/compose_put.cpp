// What composing costs at least on X (see compose.h): 20 times a second, a frame of COLUMNS
// columns of cells composed straight into a shared-memory image and put to a full-screen window
// with one XShmPutImage, as the floor (floor_put.cpp) puts its copied frame. Runs until SIGTERM
// or SIGINT.  compose_put COLUMNS
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "compose.h"
#include "shm_window.h"
#include "ticks.h"

int main(int argc, char** argv) {
  const int columns = argc > 1 ? std::atoi(argv[1]) : 9;
  if (columns < 1) {
    std::fprintf(stderr, "compose_put: COLUMNS is a number above 0\n");
    return 2;
  }
  stand_in::ShmWindow window;
  if (!window.Open("tessary-compose", "TessaryCompose")) {
    std::fprintf(stderr, "compose_put: cannot open the display\n");
    return 1;
  }
  stand_in::StopOnEndSignals();
  const int width = window.width, height = window.height;
  // The picture the cells show, on pages of its own as the saver's snapshot is.
  const std::size_t pixels = std::size_t(width) * std::size_t(height);
  auto* snapshot =
      static_cast<std::uint32_t*>(std::aligned_alloc(4096, (pixels * 4 + 4095) / 4096 * 4096));
  for (std::size_t i = 0; i < pixels; ++i) snapshot[i] = std::uint32_t(i * 2654435761u) >> 8;
  const int rows = std::max(1, int(std::lround(double(columns) * height / width)));
  const compose_stand_in::Frame frame{window.pixels, window.stride, width, height};
  stand_in::EveryTick([&](unsigned tick) {
    compose_stand_in::Compose(frame, snapshot, columns, rows, tick, 0x00336699u);
    window.Present();
  });
  std::free(snapshot);
  return 0;
}
