// The frame scenario drawn through the x11 display on the X server named by $DISPLAY, composed
// where TESSARY_COMPOSITION says, and read back from the screen:
//   frame_hash_x11 DESKTOP-COLOUR (hex 0xBBGGRR)
// The known picture goes onto the root window; no window of the program's own is shown, so the
// frames land on the root as well.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "effect/screen.h"
#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/backends/display/x11/x11_display.h"
#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/gdi/pixel_colour.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/seams/backends.h"
#include "tests/e2e/frame_hash/frame_scenario.h"
#include "tests/fixtures/test_picture.h"

namespace {

namespace portable = platform::portable;

// The x11 display with the desktop colour of the run it is compared with.
class DesktopColour final : public portable::Display {
 public:
  // Takes ownership of the real display; calls other than a query for the background colour go
  // straight through to it.
  DesktopColour(std::unique_ptr<portable::Display> inner, platform::COLORREF desktop)
      : inner_(std::move(inner)), desktop_(desktop) {}
  portable::Surface& Screen() override { return inner_->Screen(); }
  std::unique_ptr<portable::Surface> MakeCompatibleSurface(std::int32_t w,
                                                           std::int32_t h) override {
    return inner_->MakeCompatibleSurface(w, h);
  }
  double DpiX() const override { return inner_->DpiX(); }
  double DpiY() const override { return inner_->DpiY(); }
  platform::COLORREF SysColor(int index) const override {
    // Only the background colour is replaced, so that the frames can be compared with a run on
    // another machine whose desktop colour was given on the command line.
    return index == platform::COLOR_BACKGROUND ? desktop_ : inner_->SysColor(index);
  }
  std::uint32_t NowMs() override { return inner_->NowMs(); }
  std::optional<portable::InputEvent> WaitForInput(std::optional<std::uint32_t> d) override {
    return inner_->WaitForInput(d);
  }
  void ChangeCursor(platform::HCURSOR cursor) override { inner_->ChangeCursor(cursor); }

 private:
  std::unique_ptr<portable::Display> inner_;
  platform::COLORREF desktop_;
};

// Reads the whole screen surface and converts each pixel from the surface's format to a COLORREF,
// the form in which PrintHashLine takes its pixels.
std::vector<platform::COLORREF> ReadScreen() {
  portable::Surface& screen = portable::CurrentDisplay().Screen();
  // Widened before multiplying, so the pixel count is not computed in 32 bits on a 64-bit build.
  std::vector<std::uint32_t> pixels(std::size_t(screen.Width()) * screen.Height());
  screen.ReadPixels({0, 0, screen.Width(), screen.Height()}, pixels.data());
  std::vector<platform::COLORREF> colours;
  colours.reserve(pixels.size());
  for (std::uint32_t pixel : pixels) colours.push_back(portable::ColourFromPixel(pixel));
  return colours;
}

// The counterpart of ReadScreen. The picture must hold Width() * Height() colours, row by row,
// because WritePixels gets only a pointer and the rectangle.
void PutOnScreen(const std::vector<platform::COLORREF>& picture) {
  portable::Surface& screen = portable::CurrentDisplay().Screen();
  std::vector<std::uint32_t> pixels;
  pixels.reserve(picture.size());
  for (platform::COLORREF colour : picture) pixels.push_back(portable::PixelFromColour(colour));
  screen.WritePixels({0, 0, screen.Width(), screen.Height()}, pixels.data());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DESKTOP-COLOUR\n", argv[0]);
    return 2;
  }
  // Base 16 accepts the value with or without 0x. The order is blue, green, red, so FF0000 is
  // blue.
  const auto desktop = platform::COLORREF(std::strtoul(argv[1], nullptr, 16));
  std::string whyNot;
  std::unique_ptr<portable::Display> display = portable::OpenX11Display({}, whyNot);
  // A null display means that opening failed; whyNot then carries the reason to print.
  if (!display) {
    std::fprintf(stderr, "cannot open the display: %s\n", whyNot.c_str());
    return 1;
  }
  // Has to come before the first CurrentDisplay call, since the picture, the frames and the reads
  // all go through the installed display.
  portable::InstallDisplay(std::make_unique<DesktopColour>(std::move(display), desktop));
  // DrawAndReport writes the block counts to the registry before it draws, so a registry must be
  // in place by then.
  portable::UseMemoryRegistry();

  portable::Surface& screen = portable::CurrentDisplay().Screen();
  // Sized from the surface itself, which keeps the picture in step with the rectangle that
  // PutOnScreen writes.
  const std::vector<platform::COLORREF> picture =
      fixtures::TestPicture(screen.Width(), screen.Height());
  PutOnScreen(picture);
  // The first hash comes from the vector, the second from the screen. If they differ, pixels
  // changed on the way there and back, before any frame was drawn.
  frame_hash::PrintHashLine("expected", picture);
  frame_hash::PrintHashLine("picture", ReadScreen());

  // The function is called twice, after the frames and after the restore, and reads the screen
  // afresh each time.
  if (!frame_hash::DrawAndReport([&] { return ReadScreen(); })) return 1;
  return 0;
}
