/*
 * Opens a connection to the X server and runs the program's display on it: a screen to draw on,
 * surfaces to compose with, windows and input. Window notices go to ProgramWindows, which records
 * the covering window in the shared screen target, and the drawing surface holds a pointer to that
 * same target. X events are translated into Windows-style messages in one queue, from which
 * WaitForInput delivers them one at a time. That same loop serves late raises, grab retries and
 * end signals, so these make progress just while the program waits for input.
 */
#include "platform/portable/backends/display/x11/x11_display.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "platform/constants.h"
#include "platform/portable/backends/display/common/end_signals.h"
#include "platform/portable/backends/display/common/input_queue.h"
#include "platform/portable/backends/display/common/key_messages.h"
#include "platform/portable/backends/display/x11/connection.h"
#include "platform/portable/backends/display/x11/drawable_surface.h"
#include "platform/portable/backends/display/x11/frame_rate.h"
#include "platform/portable/backends/display/x11/host_window.h"
#include "platform/portable/backends/display/x11/monitors.h"
#include "platform/portable/backends/display/x11/program_windows.h"
#include "platform/portable/backends/display/x11/shared_memory.h"
#include "platform/portable/gdi/default_colours.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/window/windowing.h"

namespace platform::portable {
namespace {

using namespace x11;
using namespace display_common;

// Where surfaces are composed: Server keeps them as pixmaps, Client as pixels in this process's
// memory.
enum class Composition { Server, Client };

// Members are built in the order they are declared, and later ones use earlier ones: Area reads
// the connection and host, the screen takes the contexts and the target's address, and the windows
// take the screen's size. They are destroyed in reverse, so the connection closes last. Keep that
// order when adding members.
class X11Display final : public Display {
 public:
  // With a host's window, that window is the screen: its size, and the host's picture of the
  // desktop as what the snapshot reads. With a monitor, the monitor is the screen.
  X11Display(std::unique_ptr<Connection> connection, Composition composition,
             std::unique_ptr<HostWindow> host, const DisplayRequest& request)
      : connection_(std::move(connection)),
        composition_(composition),
        host_(std::move(host)),
        shared_(connection_->shm ? std::make_unique<SharedMemory>(connection_->display) : nullptr),
        contexts_(MakeContexts(*connection_)),
        target_{connection_->root,
                host_ ? host_->snapshot : 0,
                host_ ? host_->snapshotIsRoot : true,
                0,
                Area(request).x,
                Area(request).y},
        screen_(composition == Composition::Server ? ServerKind() : ClientScreenKind(),
                Transfer{*connection_, shared_.get()}, contexts_,
                host_ ? host_->width : Area(request).width,
                host_ ? host_->height : Area(request).height, 0, &target_),
        windows_(
            *connection_, target_,
            {screen_.Width(), screen_.Height(), request.takesInput, request.monitor.has_value()},
            host_ ? host_->window : 0),
        endRequests_(EndRequestDescriptor()),
        startMs_(MonotonicMs()) {
    if (request.showFramesPerSecond) rate_.emplace(*connection_);
  }

  // This body runs before any member is destroyed, so the connection is still open. The trial
  // window has to be destroyed here, since ProgramWindows leaves a host's window alone.
  ~X11Display() override {
    rate_.reset();
    FreeContexts(*connection_, contexts_);
    if (host_) {
      // Frees just the pixmaps listed as made here, not whatever else the host record refers to.
      for (Pixmap pixmap : host_->madeHere) XFreePixmap(connection_->display, pixmap);
      if (host_->trial) XDestroyWindow(connection_->display, host_->window);
      XSync(connection_->display, False);
    }
  }

  Surface& Screen() override { return screen_; }

  std::unique_ptr<Surface> MakeCompatibleSurface(std::int32_t width, std::int32_t height) override {
    // With server composition the surface is a pixmap; otherwise it is memory, and shared memory
    // is tried first. If that yields no surface, ordinary memory is used and its pixels go through
    // the connection.
    if (composition_ == Composition::Server)
      return MakePixmapSurface(Transfer{*connection_, shared_.get()}, contexts_, width, height);
    // In memory the server reads directly, where it can have it.
    if (shared_)
      if (std::unique_ptr<Surface> surface = MakeMemorySurface(width, height, shared_.get()))
        return surface;
    return MakeMemorySurface(width, height);
  }

  // One resolution for both axes, as Windows has one logical resolution.
  double DpiX() const override { return Dpi(); }
  double DpiY() const override { return Dpi(); }
  COLORREF SysColor(int colourIndex) const override { return DefaultSysColor(colourIndex); }

  // Milliseconds since opening, cut to 32 bits, so it wraps after about 49.7 days. Times are
  // therefore compared by their difference, not by which is larger.
  std::uint32_t NowMs() override { return std::uint32_t(MonotonicMs() - startMs_); }
  std::optional<InputEvent> WaitForInput(std::optional<std::uint32_t> deadlineMs) override;

  // A null cursor handle means hidden; any other handle gives the window its inherited cursor
  // back.
  void ChangeCursor(HCURSOR cursor) override { windows_.HideCursor(cursor == HCURSOR{}); }

  void WindowCreated(const WindowNotice& window) override { windows_.Created(window); }
  void WindowChanged(const WindowNotice& window) override {
    // The move that comes from showing a window under the pointer joins the same queue as real
    // input, so it is delivered in order.
    if (std::optional<InputEvent> pointer = windows_.Changed(window)) input_.Push(*pointer);
  }
  void WindowDestroyed(HWND window) override {
    windows_.Destroyed(window);
    // The restore landed on what the window covered, which on the root is the snapshot's own
    // drawable; the desktop under the frames is put back here.
    if (host_ && host_->rootBefore) {
      ::Display* display = connection_->display;
      XCopyArea(display, host_->rootBefore, connection_->root, contexts_.plain, 0, 0,
                unsigned(host_->width), unsigned(host_->height), 0, 0);
      XSync(display, False);
    }
  }
  // A frame is presented as one copy of the whole screen.
  void ScreenDrawn(PixelArea area) override {
    // Counted as a frame only when a window covers the screen and the area is the whole screen;
    // smaller updates do not affect the rate.
    if (rate_ && target_.cover && area.x == 0 && area.y == 0 && area.width == screen_.Width() &&
        area.height == screen_.Height())
      rate_->FramePresented(target_.cover, screen_.Height(), NowMs());
  }
  bool HostHasOwnSettings() const override { return host_ && host_->hostIsXScreenSaver; }
  void CompleteOpening() override {
    if (!host_) return;
    TakeLoaderPicture(*connection_, *host_);
    // The target was filled with the snapshot's values at construction, so both fields have to be
    // copied again once the picture may have changed.
    target_.source = host_->snapshot;
    target_.sourceIsWindow = host_->snapshotIsRoot;
  }

 private:
  // The part of the root the screen is.
  PixelArea Area(const DisplayRequest& request) const {
    // A host's window takes precedence over a requested monitor. The constructor calls this while
    // initialising members, so it may read just connection_ and host_, which are set by then.
    if (request.monitor && !host_) return request.monitor->area;
    return {0, 0, connection_->width, connection_->height};
  }
  double Dpi() const {
    // A screen that reports no physical width gets 96. Otherwise, 1920 pixels over 508 mm, which
    // is 20 inches, also gives 96.
    if (connection_->widthMm <= 0) return 96.0;
    return connection_->width * 25.4 / connection_->widthMm;
  }
  void Translate(XEvent& event);
  int PollTimeout(std::optional<std::uint32_t> deadlineMs);

  std::unique_ptr<Connection> connection_;
  Composition composition_;
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<SharedMemory> shared_;
  Contexts contexts_;
  ScreenTarget target_;
  DrawableSurface screen_;
  ProgramWindows windows_;
  InputQueue input_;
  int endRequests_;
  std::uint64_t startMs_;
  std::optional<FrameRate> rate_;
  bool exposed_ = false;  // the first exposure of a mapped window is its appearance, not a loss
};

// Turns one X event into at most one queued message, or into a call on the windows. Events for
// windows that ProgramWindows does not know, such as one already destroyed, are dropped.
void X11Display::Translate(XEvent& event) {
  if (!windows_.Owns(event.xany.window)) return;
  switch (event.type) {
    case KeyPress:
    case KeyRelease: {
      // Index 0 asks for the key's unshifted symbol, whatever modifiers are held. Mod1 is passed
      // on separately.
      KeyEvent key{XLookupKeysym(&event.xkey, 0), event.xkey.keycode, event.type == KeyPress,
                   (event.xkey.state & Mod1Mask) != 0};
      input_.Push(KeyMessage(key));
      break;
    }
    case ButtonPress:
    case ButtonRelease: {
      const XButtonEvent& b = event.xbutton;
      ButtonEvent button{b.button, event.type == ButtonPress, b.x, b.y, b.x_root, b.y_root,
                         b.state};
      if (std::optional<InputEvent> message = ButtonMessage(button)) input_.Push(*message);
      break;
    }
    case MotionNotify:
      input_.Push(MotionMessage(event.xmotion.x, event.xmotion.y, event.xmotion.state));
      break;
    case FocusOut:
      // The focus moved to another client, or another took the keyboard: the window is no
      // longer active. Moves inside our own window are no loss.
      // Taking and giving back our own keyboard grab moves the focus to and from ourselves.
      if (event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer) break;
      // Applies only if we have held the keyboard by our own grab; otherwise a grab by someone
      // else counts as losing the focus.
      if ((event.xfocus.mode == NotifyGrab || event.xfocus.mode == NotifyUngrab) &&
          windows_.GrabbedKeyboard())
        break;
      input_.Push({WM_ACTIVATE, WA_INACTIVE, 0});
      break;
    case Expose:
      // The server splits one exposure into several rectangles and counts down: with 2, 1, 0 just
      // the last one gets further, so the program paints once.
      if (event.xexpose.count != 0) break;
      if (exposed_) input_.Push({WM_PAINT, 0, 0});
      exposed_ = true;
      break;
    case ClientMessage:
      // Format 32 means the data is held as longs, the first of which names the request. This
      // applies to the trial window alone.
      if (host_ && host_->trial && event.xclient.format == 32 &&
          Atom(event.xclient.data.l[0]) == host_->closeRequest)
        input_.Push({WM_CLOSE, 0, 0});
      break;
    case DestroyNotify:
      // The host took its window away: the run is over.
      if (host_ && event.xdestroywindow.window == host_->window) input_.Push({WM_CLOSE, 0, 0});
      break;
    case VisibilityNotify:
      // Partly covered counts as covered. ProgramWindows decides whether to raise now or later.
      if (event.xvisibility.state != VisibilityUnobscured)
        windows_.Covered(event.xany.window, NowMs());
      break;
    default:
      break;
  }
}

// Gives poll its timeout in milliseconds: the earliest of the caller's deadline, the next raise
// and the next grab retry, or -1 if there is none. At 1000, with a deadline of 1016 and a raise
// due at 1008, the result is 8.
int X11Display::PollTimeout(std::optional<std::uint32_t> deadlineMs) {
  std::optional<std::uint32_t> wake = deadlineMs;
  for (std::optional<std::uint32_t> due : {windows_.RaiseDue(), windows_.GrabRetryDue()}) {
    if (!due) continue;
    std::uint32_t now = NowMs();
    if (!wake || std::int32_t(*due - now) < std::int32_t(*wake - now)) wake = due;
  }
  if (!wake) return -1;
  // A time already past must become 0, because poll takes a negative timeout as waiting without
  // end.
  return std::max<std::int32_t>(0, std::int32_t(*wake - NowMs()));
}

// Returns the next message, or nothing when the deadline has passed, an end was requested with the
// queue empty, or poll failed. Each turn delivers queued input first, then drains X events, then
// serves due raises and grabs, and sleeps only when all of that left nothing.
std::optional<InputEvent> X11Display::WaitForInput(std::optional<std::uint32_t> deadlineMs) {
  ::Display* display = connection_->display;
  for (;;) {
    if (std::optional<InputEvent> event = input_.Take()) return event;
    // Posted close requests are the queue's to deliver.
    if (CloseOnEndRequest(input_) && input_.Empty()) return std::nullopt;
    // Must be drained before sleeping: Xlib may already have read events off the socket, and poll
    // would not report those.
    while (XPending(display)) {
      XEvent event;
      XNextEvent(display, &event);
      Translate(event);
    }
    windows_.RaiseIfDue(NowMs());
    windows_.RetryGrabIfDue(NowMs());
    // Goes round again to deliver, ahead of the deadline check, so input that has arrived wins
    // over a deadline that has just passed.
    if (!input_.Empty()) continue;
    if (deadlineMs && std::int32_t(*deadlineMs - NowMs()) <= 0) return std::nullopt;
    // XPending has sent what was drawn; now sleep until the server or a signal has something.
    pollfd waits[2] = {{ConnectionNumber(display), POLLIN, 0}, {endRequests_, POLLIN, 0}};
    // An interrupted poll is no error: the loop starts again and checks for an end request.
    // Without a signal descriptor just the first entry is polled.
    if (poll(waits, endRequests_ >= 0 ? 2 : 1, PollTimeout(deadlineMs)) < 0 && errno != EINTR)
      return std::nullopt;
  }
}

// An unset or empty variable leaves the choice to whether the server has DRI3. Any other unknown
// value clears ok, and the returned mode must then be ignored.
Composition ChosenComposition(const Connection& connection, std::string& whyNot, bool& ok) {
  ok = true;
  const char* forced = std::getenv("TESSARY_COMPOSITION");
  if (!forced || !*forced) return connection.dri3 ? Composition::Server : Composition::Client;
  if (std::strcmp(forced, "server") == 0) return Composition::Server;
  if (std::strcmp(forced, "client") == 0) return Composition::Client;
  ok = false;
  whyNot = std::string("TESSARY_COMPOSITION is \"") + forced + "\", not server or client";
  return Composition::Client;
}

}  // namespace

bool CatchEndSignals(std::string& whyNot) {
  if (EndRequestDescriptor() >= 0) return true;
  // errno still belongs to the failed call here, so nothing that could change it may come in
  // between.
  whyNot = std::string("cannot catch the end signals: ") + std::strerror(errno);
  return false;
}

namespace {

// A monitor must lie on the screen: X coordinates are 16 bits, and what is off the root can be
// neither read nor covered.
bool OnScreen(const Connection& connection, const PixelArea& area) {
  // The sums are made in 64 bits so they cannot overflow. On a root 3840 wide, a monitor 1920 wide
  // fits at x 1920 but not at 1921.
  return area.width > 0 && area.height > 0 && area.x >= 0 && area.y >= 0 &&
         std::int64_t(area.x) + area.width <= connection.width &&
         std::int64_t(area.y) + area.height <= connection.height;
}

// Checks everything that can fail before building the display, and returns null with the reason in
// whyNot. The composition is settled before a trial window is made, so a bad setting leaves no
// window behind.
std::unique_ptr<Display> Open(const DisplayRequest& request, std::string& whyNot) {
  std::unique_ptr<Connection> connection = OpenConnection(whyNot);
  if (!connection) return nullptr;
  bool ok = false;
  Composition composition = ChosenComposition(*connection, whyNot, ok);
  if (!ok) return nullptr;
  std::unique_ptr<HostWindow> host;
  // A host's window is looked for first, then a trial window is considered, and a monitor is
  // checked only when neither applies, since Area ignores it when there is a host.
  if (request.hosted) {
    if (!(host = FindHostWindow(*connection, request.hostWindow, whyNot))) {
      if (request.badHostWindow) *request.badHostWindow = true;
      return nullptr;
    }
  } else if (request.trialWindow) {
    host = MakeTrialWindow(*connection);
  } else if (request.monitor && !OnScreen(*connection, request.monitor->area)) {
    const PixelArea& a = request.monitor->area;
    whyNot = "the monitor " + request.monitor->name + " (" + std::to_string(a.width) + "x" +
             std::to_string(a.height) + "+" + std::to_string(a.x) + "+" + std::to_string(a.y) +
             ") is not on the screen";
    if (request.monitorFault) *request.monitorFault = DisplayRequest::MonitorFault::OffDisplay;
    return nullptr;
  }
  // Without a host or trial window, host is null and the display uses the root or the requested
  // monitor.
  return std::make_unique<X11Display>(std::move(connection), composition, std::move(host), request);
}

}  // namespace

std::unique_ptr<Display> OpenX11Display(const DisplayRequest& request, std::string& whyNot) {
  return Open(request, whyNot);
}

// Reports the name from the environment without trying to connect; an empty value counts as no
// server.
std::optional<std::string> X11ServerName() {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) return std::nullopt;
  return name;
}

// Opens a connection of its own and hands it over to the source, so listing monitors needs no open
// display.
std::unique_ptr<MonitorSource> OpenX11Monitors(std::string& whyNot) {
  std::unique_ptr<Connection> connection = OpenConnection(whyNot);
  if (!connection) return nullptr;
  return MakeMonitorSource(std::move(connection));
}

}  // namespace platform::portable
