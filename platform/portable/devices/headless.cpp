/*
 * Simulates the screen, clock, input and shell in memory so that a program can be driven and
 * inspected from code. Reset clears the portable layer and installs a new HeadlessDevice; the free
 * functions then reach it through Device(), to script input or set colours beforehand and to read
 * pixels, message boxes or shell requests afterwards. Time is a counter that moves only through
 * WaitForInput and AdvanceClock, so a run does not depend on real time. Window, class and timer
 * queries read the portable layer's own records instead of the device.
 */
#include "platform/portable/devices/headless.h"

#include <algorithm>
#include <map>
#include <memory>

#include "platform/constants.h"
#include "platform/portable/default_device.h"
#include "platform/portable/fault_injection.h"
#include "platform/portable/gdi_objects.h"
#include "platform/portable/pixel_colour.h"
#include "platform/portable/random_draws.h"
#include "platform/portable/windowing.h"
#include "platform/runtime.h"

namespace headless {
namespace {

using platform::COLORREF;
using platform::HCURSOR;
using platform::portable::Bitmap;
using platform::portable::ColourFromPixel;
using platform::portable::InputEvent;
using platform::portable::PixelFromColour;
using platform::portable::ShellRequest;

constexpr COLORREF kDesktopColour = 0x00A56E3A;
constexpr std::uint32_t kShellSuccess = 42;

class HeadlessDevice final : public platform::portable::Device {
 public:
  HeadlessDevice(int width, int height, double dpi) : screen_(width, height), dpi_(dpi) {}

  Bitmap& Screen() override { return screen_; }
  double DpiX() const override { return dpi_; }
  double DpiY() const override { return dpi_; }

  // An index that was never set reads as 0, which is black; at the start only COLOR_BACKGROUND has
  // an entry.
  COLORREF SysColor(int colourIndex) const override {
    auto found = sysColours_.find(colourIndex);
    return found == sysColours_.end() ? 0 : found->second;
  }
  void SetSysColor(int colourIndex, COLORREF colour) { sysColours_[colourIndex] = colour; }

  std::uint32_t NowMs() override { return nowMs_; }
  void Advance(std::uint32_t ms) { nowMs_ += ms; }

  // The clock jumps to the next event or to the deadline, whichever comes first; it never
  // waits for real.
  std::optional<InputEvent> WaitForInput(std::optional<std::uint32_t> deadlineMs) override {
    // The multimap is sorted by time, so its first element is the earliest event. With a deadline
    // of 100, an event at 100 is still delivered, while one at 101 stays queued and the clock
    // stops at 100.
    auto next = script_.begin();
    if (next != script_.end() && (!deadlineMs || next->first <= *deadlineMs)) {
      // The maximum keeps the clock from running backwards: an event scripted for 50 while the
      // clock stands at 80 is delivered at 80.
      nowMs_ = std::max(nowMs_, next->first);
      InputEvent event = next->second;
      script_.erase(next);
      return event;
    }
    // With neither a due event nor a deadline, the call returns at once and leaves the clock
    // alone.
    if (deadlineMs) nowMs_ = std::max(nowMs_, *deadlineMs);
    return std::nullopt;
  }
  // Events of the same time keep the order in which they were scripted.
  void Script(std::uint32_t atMs, const InputEvent& event) { script_.emplace(atMs, event); }

  std::string ArgumentText() override { return arguments_; }
  void SetArgumentText(const std::string& text) { arguments_ = text; }

  void ShowMessageBox(const std::string& text, const std::string& caption) override {
    messageBoxes_.push_back({text, caption});
  }
  const std::vector<MessageBoxShown>& MessageBoxes() const { return messageBoxes_; }

  // Nothing is opened: the request is recorded and each call reports success.
  std::uint32_t OpenWithShell(const ShellRequest& request) override {
    shellRequests_.push_back(request);
    return kShellSuccess;
  }
  const std::vector<ShellRequest>& ShellRequests() const { return shellRequests_; }

  // Throwing unwinds to whoever ran the program, so the process survives and the device can still
  // be inspected.
  [[noreturn]] void End() override { throw ProgramEnded(); }

  void ChangeCursor(HCURSOR cursor) override { cursor_ = cursor; }
  HCURSOR Cursor() const { return cursor_; }

 private:
  Bitmap screen_;
  double dpi_;
  std::map<int, COLORREF> sysColours_{{platform::COLOR_BACKGROUND, kDesktopColour}};
  std::uint32_t nowMs_ = 0;
  std::multimap<std::uint32_t, InputEvent> script_;
  std::string arguments_;
  std::vector<MessageBoxShown> messageBoxes_;
  std::vector<ShellRequest> shellRequests_;
  HCURSOR cursor_ = platform::portable::ArrowCursor();
};

// Looks the device up on each call, so callers follow a Reset that replaced it. The cast yields
// null when the current device is of another type, which becomes an exception here.
HeadlessDevice& Device() {
  auto* device = dynamic_cast<HeadlessDevice*>(&platform::portable::CurrentDevice());
  if (!device) throw std::logic_error("the headless device is not installed");
  return *device;
}

// Pixels are stored row by row: on a screen 1024 wide, (3, 2) gives 2 * 1024 + 3 = 2051. The
// bounds check matters because ScreenPixel indexes the vector unchecked, and an x past the right
// edge would land in the next row.
std::size_t PixelIndex(int x, int y) {
  const Bitmap& screen = Device().Screen();
  if (x < 0 || y < 0 || x >= screen.width || y >= screen.height)
    throw std::out_of_range("pixel outside the screen");
  return std::size_t(y) * screen.width + x;
}

}  // namespace

void Reset(int width, int height, double dpi) {
  // Written as !(dpi > 0) so that NaN is refused too. A width or height of 0 is accepted. Checking
  // first means that a refused call changes nothing.
  if (width < 0 || height < 0 || !(dpi > 0)) throw std::invalid_argument("bad screen");
  namespace portable = platform::portable;
  portable::ResetWindows();
  portable::ResetTimers();
  portable::ResetQueue();
  portable::ResetClasses();
  // The new device starts with the clock at 0, a black screen, and no scripted input or recorded
  // calls.
  portable::InstallDevice(std::make_unique<HeadlessDevice>(width, height, dpi));
  portable::ResetCursor();
  portable::ResetGdiObjects();
  portable::ClearFailures();
  portable::ResetRandomDraws();
}

void SetScreenPicture(const std::vector<COLORREF>& pixels) {
  Bitmap& screen = Device().Screen();
  // The sizes must match exactly, since transform writes one screen pixel per input element
  // without checking the end of the screen.
  if (pixels.size() != screen.pixels.size())
    throw std::invalid_argument("picture and screen differ in size");
  std::ranges::transform(pixels, screen.pixels.begin(), PixelFromColour);
}

std::vector<COLORREF> ScreenPicture() {
  std::vector<COLORREF> picture(Device().Screen().pixels.size());
  std::ranges::transform(Device().Screen().pixels, picture.begin(), ColourFromPixel);
  return picture;
}

COLORREF ScreenPixel(int x, int y) {
  return ColourFromPixel(Device().Screen().pixels[PixelIndex(x, y)]);
}

void SetSysColor(int colourIndex, COLORREF colour) {
  Device().SetSysColor(colourIndex, colour);
}
void SetArgumentText(const std::string& text) {
  Device().SetArgumentText(text);
}

// The time is a point on the device's clock, not a delay from now; an event whose time has passed
// is delivered at the next wait.
void ScriptInput(std::uint32_t atMs, platform::UINT message, platform::WPARAM wParam,
                 platform::LPARAM lParam) {
  Device().Script(atMs, InputEvent{message, wParam, lParam});
}

std::uint32_t NowMs() {
  return Device().NowMs();
}
void AdvanceClock(std::uint32_t ms) {
  Device().Advance(ms);
}

// The reference points into the current device, so copy the list if it is needed after a Reset.
const std::vector<MessageBoxShown>& MessageBoxes() {
  return Device().MessageBoxes();
}
const std::vector<ShellRequest>& ShellRequests() {
  return Device().ShellRequests();
}

void QueueRandomDraws(const std::vector<float>& draws) {
  platform::portable::QueueRandomDraws(draws);
}

HCURSOR CurrentCursor() {
  return Device().Cursor();
}
// A null cursor counts as hidden; a new device starts with the arrow, hence shown.
bool CursorShown() {
  return Device().Cursor() != HCURSOR{};
}

std::vector<platform::HWND> Windows() {
  return platform::portable::LiveWindows();
}

std::optional<WindowState> WindowInfo(platform::HWND window) {
  const platform::portable::Window* record = platform::portable::FindWindow(window);
  if (!record) return std::nullopt;
  const platform::portable::WindowClass* windowClass =
      platform::portable::FindClassByAtom(record->classAtom);
  // If the class can no longer be found, the window is still reported, with an empty class name.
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

namespace platform::portable {

std::unique_ptr<Device> MakeDefaultDevice() {
  return std::make_unique<headless::HeadlessDevice>(1024, 768, 96.0);
}

}  // namespace platform::portable
