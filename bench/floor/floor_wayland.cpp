// The floor of a full-screen effect on a Wayland compositor: 20 times a second, one full frame
// copied into a wl_shm buffer of an overlay that covers the first output, with one attach,
// damage and commit. It goes through the wayland display's own cover, so it pays exactly the
// presenting the saver pays and none of its drawing. Runs until SIGTERM or SIGINT.
#include <cstdint>
#include <vector>

#include "wayland_cover.h"

int main() {
  std::unique_ptr<platform::portable::Display> display =
      stand_in::OpenCoverDisplay("floor_wayland");
  if (!display) return 1;
  platform::portable::Surface& screen = display->Screen();
  const std::int32_t width = screen.Width(), height = screen.Height();
  // Two frames that differ everywhere, so that every tick really changes the picture.
  std::vector<std::uint32_t> frames[2] = {
      std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0x00336699u),
      std::vector<std::uint32_t>(std::size_t(width) * std::size_t(height), 0x00996633u)};
  stand_in::EveryCoverTick(*display, [&](unsigned tick) {
    screen.WritePixels({0, 0, width, height}, frames[tick % 2].data());
  });
  return 0;
}
