/*
 * Tells how long an X session has gone without input by asking the server at each poll.
 * OpenX11Idle checks that the server can answer and hands its connection to an X11Idle, which
 * closes it at its end. Arm passes the wanted idle time to asked_, and Poll passes it each answer
 * to judge; both stamp their calls with NowMs, so the times can be compared.
 */
#include "platform/portable/backends/display/x11/idle_x11.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>

#include "platform/portable/backends/display/common/asked_idle.h"

namespace platform::portable {
namespace {

// The monotonic clock does not jump when the date is set.
std::uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

// A server that goes ends the program through Xlib's handler otherwise; the wait says so instead.
int OnServerGone(::Display*) {
  std::fprintf(stderr, "tessary: the X server closed the connection; no more waiting for idle\n");
  std::exit(1);
}

class X11Idle final : public IdleSource {
 public:
  explicit X11Idle(::Display* display) : display_(display), info_(XScreenSaverAllocInfo()) {}
  ~X11Idle() override {
    XFree(info_);
    XCloseDisplay(display_);
  }
  void Arm(std::uint32_t idleMs, bool afterActivity) override {
    asked_.Arm(idleMs, afterActivity, NowMs());
  }
  Check Poll() override {
    // Whatever the server sent is of no interest; only its answer below.
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
    }
    // The result goes into the one info_ block allocated at construction, reused by each poll.
    if (!XScreenSaverQueryInfo(display_, DefaultRootWindow(display_), info_)) {
      return Check{.idle = false,
                   .askAgainMs = std::nullopt,
                   .fault = "the X server did not tell the idle time"};
    }
    // The server gives the milliseconds since the last input.
    return asked_.Told(info_->idle, NowMs());
  }
  int Descriptor() const override { return ConnectionNumber(display_); }

 private:
  ::Display* display_;
  XScreenSaverInfo* info_;
  display_common::AskedIdle asked_;
};

}  // namespace

std::unique_ptr<IdleSource> OpenX11Idle(std::string& whyNot) {
  const char* name = std::getenv("DISPLAY");
  ::Display* display = XOpenDisplay(nullptr);
  if (!display) {
    whyNot = std::string("cannot open the X display \"") + (name ? name : "") + "\"";
    return nullptr;
  }
  int event = 0, error = 0;
  if (!XScreenSaverQueryExtension(display, &event, &error)) {
    XCloseDisplay(display);
    whyNot = "the X server has no MIT-SCREEN-SAVER extension to tell the idle time";
    return nullptr;
  }
  // Xlib keeps one such handler for the whole process, so this also covers its other X
  // connections.
  XSetIOErrorHandler(OnServerGone);
  return std::make_unique<X11Idle>(display);
}

}  // namespace platform::portable
