// Prints the rows the saver derives for 40 and 20 columns on screens of common sizes, with the
// run-time's twips per pixel, for a test that starts this program under a display resolution
// of its choosing: one line "WIDTH HEIGHT ROWS40 ROWS20" a screen.
#include <cstdio>

#include "settings/block_counts.h"
#include "settings/settings_store.h"

int main() {
  const common::PixelSize screens[] = {{800, 600},   {1024, 768},  {1280, 800},  {1280, 1024},
                                       {1366, 768},  {1400, 1050}, {1440, 900},  {1680, 1050},
                                       {1920, 1080}, {1920, 1200}, {2560, 1440}, {3440, 1440},
                                       {3840, 2160}, {1080, 1920}};
  for (const common::PixelSize& size : screens) {
    const settings::ScreenShape shape = settings::ScreenShapeOf(size);
    std::printf("%d %d %d %d\n", size.width, size.height,
                settings::UsableRows(std::nullopt, 40, shape),
                settings::UsableRows(std::nullopt, 20, shape));
  }
  return 0;
}
