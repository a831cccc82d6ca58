/*
 * Lets a test drive and inspect the program through free functions. They keep no state of their
 * own: pictures, input, clock and cursor go through Display(), arguments and recorded requests
 * through Host(), and both look up the installed object again on each call. Reset therefore comes
 * first, as it installs the headless pair these lookups need. Colours are converted between
 * COLORREF and the bitmap's pixel format on the way in and out. Window, class and timer queries
 * bypass both objects and ask the windowing code directly.
 */
#include "platform/portable/backends/headless.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "platform/portable/backends/store/memory/memory_store.h"
#include "platform/portable/gdi/pixel_colour.h"
#include "platform/portable/registry/registry_store.h"
#include "platform/portable/runtime/process.h"
#include "platform/portable/seams/backends.h"
#include "platform/portable/window/windowing.h"
#include "platform/runtime.h"

namespace headless {
namespace {

using platform::COLORREF;
using platform::HCURSOR;
using platform::portable::Bitmap;
using platform::portable::ColourFromPixel;
using platform::portable::PixelFromColour;
using platform::portable::ShellRequest;

// Casting the pointer rather than the reference gives null on a mismatch, so a test that runs on
// another backend gets a std::logic_error naming the missing part.
template <class Backend, class Interface>
Backend& AsHeadless(Interface& installed, const char* what) {
  auto* backend = dynamic_cast<Backend*>(&installed);
  if (!backend) throw std::logic_error(std::string("the headless ") + what + " is not installed");
  return *backend;
}

Bitmap& ScreenPixels() {
  return Display().Screen().Pixels();
}

// Rows lie one after another: on a screen 640 wide, (3, 2) gives 2 * 640 + 3 = 1283. Without the
// check on x, (640, 0) would silently read the first pixel of row 1. Widening y first keeps the
// product out of int arithmetic.
std::size_t PixelIndex(int x, int y) {
  const Bitmap& screen = ScreenPixels();
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
    throw std::out_of_range("pixel outside the screen");
  return std::size_t(y) * screen.width + x;
}

}  // namespace

HeadlessDisplay& Display() {
  return AsHeadless<HeadlessDisplay>(platform::portable::CurrentDisplay(), "display");
}

HeadlessHost& Host() {
  return AsHeadless<HeadlessHost>(platform::portable::CurrentHost(), "host");
}

void Reset(int width, int height, double dpi) {
  // Checked before anything is replaced, so a bad call leaves the current device as it was. A size
  // of 0 passes; the negated comparison also rejects a NaN dpi.
  if (width < 0 || height < 0 || !(dpi > 0)) throw std::invalid_argument("bad screen");
  namespace portable = platform::portable;
  portable::ResetProcess();
  portable::InstallHost(std::make_unique<HeadlessHost>());
  portable::InstallDisplay(std::make_unique<HeadlessDisplay>(width, height, dpi));
  portable::UseMemoryRegistry();
}

void SetScreenPicture(const std::vector<COLORREF>& pixels) {
  Bitmap& screen = ScreenPixels();
  // The transform writes through a bare iterator, so a longer picture would run past the bitmap's
  // end.
  if (pixels.size() != screen.pixels.size())
    throw std::invalid_argument("picture and screen differ in size");
  std::ranges::transform(pixels, screen.pixels.begin(), PixelFromColour);
}

std::vector<COLORREF> ScreenPicture() {
  const Bitmap& screen = ScreenPixels();
  std::vector<COLORREF> picture(screen.pixels.size());
  std::ranges::transform(screen.pixels, picture.begin(), ColourFromPixel);
  return picture;
}

COLORREF ScreenPixel(int x, int y) {
  return ColourFromPixel(ScreenPixels().pixels[PixelIndex(x, y)]);
}

void SetSysColor(int colourIndex, COLORREF colour) {
  Display().SetSysColor(colourIndex, colour);
}
void SetArgumentText(const std::string& text) {
  Host().SetArgumentText(text);
}

void ScriptInput(std::uint32_t atMs, platform::UINT message, platform::WPARAM wParam,
                 platform::LPARAM lParam) {
  Display().Script(atMs, platform::portable::InputEvent{message, wParam, lParam});
}

std::uint32_t NowMs() {
  return Display().NowMs();
}
void AdvanceClock(std::uint32_t ms) {
  Display().Advance(ms);
}

const std::vector<MessageBoxShown>& MessageBoxes() {
  return Host().MessageBoxes();
}
const std::vector<ShellRequest>& ShellRequests() {
  return Host().ShellRequests();
}

HCURSOR CurrentCursor() {
  return Display().Cursor();
}
bool CursorShown() {
  return Display().Cursor() != HCURSOR{};
}

std::vector<platform::HWND> Windows() {
  return platform::portable::LiveWindows();
}

std::optional<WindowState> WindowInfo(platform::HWND window) {
  const platform::portable::Window* record = platform::portable::FindWindow(window);
  if (!record) return std::nullopt;
  // The class is looked up by atom at the time of the call; if none is found, the window is still
  // reported, with an empty class name.
  const platform::portable::WindowClass* windowClass =
      platform::portable::FindClassByAtom(record->classAtom);
  return WindowState{windowClass ? windowClass->name : std::string(),
                     record->rect,
                     record->style,
                     record->exStyle,
                     record->visible,
                     platform::portable::ActiveWindow() == window,
                     record->topmost};
}

bool ClassRegistered(const std::string& className) {
  return platform::portable::FindClass(className.c_str(), platform::InstanceHandle()) != nullptr;
}

std::optional<platform::UINT> TimerPeriod(platform::HWND window, platform::UINT_PTR timerId) {
  return platform::portable::TimerPeriodOf(window, timerId);
}

}  // namespace headless
