// The frame scenario on the headless device, with the screen size and desktop colour that the
// real display reported:  frame_hash WIDTH HEIGHT DESKTOP-COLOUR (hex 0xBBGGRR)
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "effect/screen.h"
#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/headless.h"
#include "tests/e2e/frame_hash/frame_scenario.h"
#include "tests/fixtures/test_picture.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT DESKTOP-COLOUR\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  const auto desktop = platform::COLORREF(std::strtoul(argv[3], nullptr, 16));
  if (width <= 0 || height <= 0) {
    std::fprintf(stderr, "bad screen size %s x %s\n", argv[1], argv[2]);
    return 2;
  }

  headless::Reset(width, height);
  headless::SetSysColor(platform::COLOR_BACKGROUND, desktop);
  const std::vector<platform::COLORREF> picture = fixtures::TestPicture(width, height);
  headless::SetScreenPicture(picture);
  frame_hash::PrintHashLine("expected", picture);
  frame_hash::PrintHashLine("picture", headless::ScreenPicture());

  if (!frame_hash::DrawAndReport([&] { return headless::ScreenPicture(); })) return 1;
  return 0;
}
