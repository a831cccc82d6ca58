// The floor of a full-screen effect on X: 20 times a second, one full frame copied into a
// shared-memory image and put to a full-screen window with one XShmPutImage. No effect can show a
// new full-screen picture each tick for less. Runs until SIGTERM or SIGINT.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "shm_window.h"
#include "ticks.h"

int main() {
  stand_in::ShmWindow window;
  if (!window.Open("tessary-floor", "TessaryFloor")) {
    std::fprintf(stderr, "floor_put: cannot open the display\n");
    return 1;
  }
  stand_in::StopOnEndSignals();
  // Two frames that differ, so that every tick shows a new picture.
  std::vector<std::uint32_t> frames[2];
  for (int f = 0; f < 2; ++f) {
    frames[f].resize(window.bytes / 4);
    for (std::size_t i = 0; i < frames[f].size(); ++i)
      frames[f][i] = std::uint32_t(i * 2654435761u) >> (8 * f + 8);
  }
  stand_in::EveryTick([&](unsigned tick) {
    std::memcpy(window.pixels, frames[tick % 2].data(), window.bytes);
    window.Present();
  });
  return 0;
}
