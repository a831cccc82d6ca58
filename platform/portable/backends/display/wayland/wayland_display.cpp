#include "platform/portable/backends/display/wayland/wayland_display.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/constants.h"
#include "platform/portable/backends/display/common/end_signals.h"
#include "platform/portable/backends/display/common/input_queue.h"
#include "platform/portable/backends/display/wayland/capture_route.h"
#include "platform/portable/backends/display/wayland/cover.h"
#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/backends/display/wayland/keyboard_share.h"
#include "platform/portable/backends/display/wayland/screen_surface.h"
#include "platform/portable/backends/display/wayland/seat_input.h"
#include "platform/portable/gdi/default_colours.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/window/windowing.h"

namespace platform::portable {
namespace {

using namespace wayland;
using display_common::CloseOnEndRequest;
using display_common::EndRequestDescriptor;
using display_common::InputQueue;
using display_common::MonotonicMs;

class WaylandDisplay final : public Display {
 public:
  WaylandDisplay(std::unique_ptr<Globals> globals, Output& output, Picture before,
                 const WaylandCoverRequest& request)
      : globals_(std::move(globals)),
        outputName_(output.name),
        globalName_(output.globalName),
        takesKeyboard_(request.takesKeyboard),
        gone_(request.gone),
        dpi_(output.widthMm > 0 ? output.Width() * 25.4 / output.widthMm : 96.0),
        screen_(std::move(before)),
        seat_(*globals_, input_),
        endRequests_(EndRequestDescriptor()),
        startMs_(MonotonicMs()) {
    // Covers that are windows: the keyboard may move between the savers of the run.
    if (!globals_->layerShell)
      seat_.ShareKeyboard(
          std::make_unique<KeyboardShare>(KeyboardSharePath(), long(getppid()), long(getpid())));
  }

  ~WaylandDisplay() override {
    screen_.DrawOn(nullptr, false);
    cover_.reset();
  }

  Surface& Screen() override { return screen_; }
  std::unique_ptr<Surface> MakeCompatibleSurface(std::int32_t width, std::int32_t height) override {
    return MakeMemorySurface(width, height);
  }
  double DpiX() const override { return dpi_; }
  double DpiY() const override { return dpi_; }
  COLORREF SysColor(int colourIndex) const override { return DefaultSysColor(colourIndex); }
  std::uint32_t NowMs() override { return std::uint32_t(MonotonicMs() - startMs_); }
  std::optional<InputEvent> WaitForInput(std::optional<std::uint32_t> deadlineMs) override;
  void ChangeCursor(HCURSOR cursor) override { seat_.HideCursor(cursor == HCURSOR{}); }

  void WindowCreated(const WindowNotice& window) override { windows_[window.window] = window; }
  void WindowChanged(const WindowNotice& window) override {
    windows_[window.window] = window;
    UpdateCover();
  }
  void WindowDestroyed(HWND window) override {
    windows_.erase(window);
    UpdateCover();
  }

 private:
  bool CoversScreen(const WindowNotice& w) const {
    return w.visible && w.rect.left <= 0 && w.rect.top <= 0 && w.rect.right >= screen_.Width() &&
           w.rect.bottom >= screen_.Height();
  }
  void UpdateCover();
  Output* OurOutput() const;
  void Dispatched();
  int PollTimeout(std::optional<std::uint32_t> deadlineMs);

  std::unique_ptr<Globals> globals_;
  std::string outputName_;
  std::uint32_t globalName_;
  bool takesKeyboard_;
  DisplayRequest::MonitorFault* gone_;
  double dpi_;
  ScreenSurface screen_;
  InputQueue input_;
  SeatInput seat_;
  std::unique_ptr<Cover> cover_;
  std::map<HWND, WindowNotice> windows_;
  int endRequests_;
  std::uint64_t startMs_;
  bool ended_ = false;  // told the run to end: the compositor or our output went
};

Output* WaylandDisplay::OurOutput() const {
  for (const auto& output : globals_->outputs)
    if (output->globalName == globalName_) return output.get();
  return nullptr;
}

void WaylandDisplay::UpdateCover() {
  bool covered =
      std::ranges::any_of(windows_, [&](const auto& w) { return CoversScreen(w.second); });
  if (covered == bool(cover_)) return;
  if (!covered) {
    screen_.DrawOn(nullptr);
    seat_.Watch(nullptr, 1, 1);
    cover_.reset();
    return;
  }
  Output* output = OurOutput();
  if (!output) return;
  cover_ = std::make_unique<Cover>(*globals_, *output, screen_.Width(), screen_.Height(),
                                   takesKeyboard_);
  if (!cover_->Ok()) {
    cover_.reset();
    return;
  }
  screen_.DrawOn(cover_.get());
  seat_.Watch(cover_->Surface(), 1, 1);
}

// After events were handled: the cover's size and whether the run can go on.
void WaylandDisplay::Dispatched() {
  seat_.BatchDone(MonotonicMs());
  if (cover_) seat_.Watch(cover_->Surface(), cover_->PixelsPerUnitX(), cover_->PixelsPerUnitY());
  if (ended_) return;
  // The output unplugged, or the compositor took the cover away: this run is over.
  if ((cover_ && cover_->Closed()) || !OurOutput()) {
    ended_ = true;
    if (gone_) *gone_ = DisplayRequest::MonitorFault::Gone;
    input_.Push({WM_CLOSE, 0, 0});
  }
}

int WaylandDisplay::PollTimeout(std::optional<std::uint32_t> deadlineMs) {
  int timeout = -1;
  if (deadlineMs) timeout = std::max<std::int32_t>(0, std::int32_t(*deadlineMs - NowMs()));
  // A leave of the keyboard still to be judged is judged in time.
  if (std::optional<int> grace = seat_.GraceLeftMs(MonotonicMs()))
    timeout = timeout < 0 ? *grace : std::min(timeout, *grace);
  return timeout;
}

std::optional<InputEvent> WaylandDisplay::WaitForInput(std::optional<std::uint32_t> deadlineMs) {
  wl_display* display = globals_->display;
  for (;;) {
    if (std::optional<InputEvent> event = input_.Take()) return event;
    if (CloseOnEndRequest(input_) && input_.Empty()) return std::nullopt;
    // What was drawn since the last wait is a frame.
    if (cover_) cover_->Present();
    if (wl_display_dispatch_pending(display) > 0) Dispatched();
    if (!input_.Empty()) continue;
    if (deadlineMs && std::int32_t(*deadlineMs - NowMs()) <= 0) return std::nullopt;
    while (wl_display_prepare_read(display) != 0) {
      wl_display_dispatch_pending(display);
      Dispatched();
    }
    wl_display_flush(display);
    pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {endRequests_, POLLIN, 0}};
    int ready = poll(waits, endRequests_ >= 0 ? 2 : 1, PollTimeout(deadlineMs));
    if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR))) {
      wl_display_read_events(display);
    } else {
      wl_display_cancel_read(display);
      if (ready < 0 && errno != EINTR) return std::nullopt;
    }
    if (wl_display_dispatch_pending(display) < 0 || wl_display_get_error(display)) {
      // The compositor is gone: nothing can be shown or come any more.
      if (!ended_) {
        ended_ = true;
        input_.Push({WM_CLOSE, 0, 0});
        continue;
      }
      return std::nullopt;
    }
    Dispatched();
  }
}

}  // namespace

std::unique_ptr<Display> OpenWaylandDisplay(const WaylandCoverRequest& request,
                                            std::string& whyNot) {
  std::unique_ptr<Globals> globals = ConnectForTheSaver(whyNot);
  if (!globals) return nullptr;
  Output* output = request.output.empty()
                       ? (globals->outputs.empty() ? nullptr : globals->outputs.front().get())
                       : globals->Find(request.output);
  if (!output || output->Width() <= 0 || output->Height() <= 0) {
    whyNot = request.output.empty() ? "the Wayland compositor has no output"
                                    : "the Wayland compositor has no output " + request.output;
    if (request.gone) *request.gone = DisplayRequest::MonitorFault::Gone;
    return nullptr;
  }
  bool refused = false;
  std::optional<Picture> before = CaptureOutput(*globals, *output, whyNot, refused);
  if (!before) {
    // wlroots' refusal of the output is its word for one disabled or going; any other failure
    // leaves no other display worth trying.
    if (refused && request.gone)
      *request.gone = DisplayRequest::MonitorFault::Gone;
    else if (!refused)
      CannotHaveTheSaver(whyNot);
    return nullptr;
  }
  // A mode changed between the listing and the picture: the output is no longer the one asked.
  if (before->width != output->Width() || before->height != output->Height()) {
    whyNot = "the picture of output " + output->name + " is not of the output's size";
    if (request.gone) *request.gone = DisplayRequest::MonitorFault::Gone;
    return nullptr;
  }
  return std::make_unique<WaylandDisplay>(std::move(globals), *output, std::move(*before), request);
}

std::optional<std::string> WaylandServerName() {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  if (!name || !*name) return std::nullopt;
  return name;
}

std::unique_ptr<Display> OpenWaylandDisplay(const DisplayRequest& request, std::string& whyNot) {
  // A host's window and the trial window (a managed window of its own) are X windows here.
  if (request.hosted || request.trialWindow) {
    whyNot = request.hosted ? "a host's window is an X window" : "the trial window is an X window";
    return nullptr;
  }
  WaylandCoverRequest cover;
  if (request.monitor) cover.output = request.monitor->name;
  cover.takesKeyboard = request.takesInput;
  if (request.monitor) cover.gone = request.monitorFault;
  return OpenWaylandDisplay(cover, whyNot);
}

}  // namespace platform::portable
