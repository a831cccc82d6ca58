/*
 * Lists the monitors of an X screen as areas on its root window and tells when they change.
 * ListMonitors asks RandR, then Xinerama, then settles for the whole root, with each reported list
 * clipped to the root and tidied. X11Monitors uses one connection for the saver claim, the lists
 * and the change events. After ChangeDescriptor becomes readable, TakeChanges should come before
 * Monitors, as it refreshes the root size the clipping uses.
 */
#include "platform/portable/backends/display/x11/monitors.h"

#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>

#include <algorithm>
#include <string>

namespace platform::portable::x11 {
namespace {

std::vector<Monitor> RandrMonitors(const Connection& c) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  // XRRGetMonitors needs RandR 1.5, which counts as 105 here; 1.4 gives 104 and returns an empty
  // list, so that Xinerama is tried.
  if (!XRRQueryExtension(c.display, &eventBase, &errorBase) ||
      !XRRQueryVersion(c.display, &major, &minor) || major * 100 + minor < 105)
    return {};
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* info = XRRGetMonitors(c.display, c.root, True, &count);
  std::vector<Monitor> monitors;
  for (int i = 0; info && i < count; ++i) {
    char* name = info[i].name ? XGetAtomName(c.display, info[i].name) : nullptr;
    monitors.push_back({name ? name : "",
                        {info[i].x, info[i].y, info[i].width, info[i].height},
                        info[i].primary != 0});
    if (name) XFree(name);
  }
  if (info) XRRFreeMonitors(info);
  return monitors;
}

std::vector<Monitor> XineramaMonitors(const Connection& c) {
  int eventBase = 0, errorBase = 0;
  if (!XineramaQueryExtension(c.display, &eventBase, &errorBase) || !XineramaIsActive(c.display))
    return {};
  int count = 0;
  XineramaScreenInfo* info = XineramaQueryScreens(c.display, &count);
  std::vector<Monitor> monitors;
  // Xinerama names no primary monitor; TidyMonitors later marks the first one.
  for (int i = 0; info && i < count; ++i)
    monitors.push_back({"xinerama-" + std::to_string(info[i].screen_number),
                        {info[i].x_org, info[i].y_org, info[i].width, info[i].height},
                        false});
  if (info) XFree(info);
  return monitors;
}

// The screen number is appended, giving "_TESSARY_SAVER_S0" for screen 0, so each screen has a
// claim of its own.
constexpr const char* kSaverSelection = "_TESSARY_SAVER_S";

class X11Monitors final : public MonitorSource {
 public:
  explicit X11Monitors(std::unique_ptr<Connection> connection) : c_(std::move(connection)) {
    // The children must not share this connection.
    int fd = ConnectionNumber(c_->display);
    fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC);
    int errorBase = 0;
    randr_ = XRRQueryExtension(c_->display, &randrEvents_, &errorBase);
    if (randr_) XRRSelectInput(c_->display, c_->root, RRScreenChangeNotifyMask);
    // Without RandR the root's size is all that can change.
    XSelectInput(c_->display, c_->root, StructureNotifyMask);
    // Sends the requests now: a caller that only waits on the descriptor would leave them in
    // Xlib's buffer and get no events.
    XFlush(c_->display);
  }
  // Destroying the owner window gives up the selection. This body runs before c_ is released, so
  // the connection is still there.
  ~X11Monitors() override {
    if (owner_) XDestroyWindow(c_->display, owner_);
  }

  bool ClaimSaver() override {
    ::Display* d = c_->display;
    std::string name = kSaverSelection + std::to_string(c_->screen);
    Atom selection = XInternAtom(d, name.c_str(), False);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // A selection needs a window as its owner; this one is never mapped. The claim lasts as long
    // as the window, hence as long as this object.
    owner_ = XCreateWindow(d, c_->root, -1, -1, 1, 1, 0, 0, InputOnly, CopyFromParent,
                           CWOverrideRedirect, &attributes);
    // Looked at and taken in one step, so two starts at once cannot both see it free.
    XGrabServer(d);
    bool free = XGetSelectionOwner(d, selection) == None;
    if (free) XSetSelectionOwner(d, selection, owner_, CurrentTime);
    XUngrabServer(d);
    // Waits until the server has handled the claim and the ungrab, which would otherwise sit in
    // the buffer with the server still held.
    XSync(d, False);
    return free;
  }

  std::vector<Monitor> Monitors() override { return ListMonitors(*c_); }

  int ChangeDescriptor() override { return ConnectionNumber(c_->display); }

  bool TakeChanges() override {
    bool changed = false;
    // Emptied to the end, because events Xlib has already read into its queue do not make the
    // descriptor readable again. A burst of changes gives a single true.
    while (XPending(c_->display)) {
      XEvent event;
      XNextEvent(c_->display, &event);
      // The server assigns extension event numbers at run time, so the type is counted from the
      // base the query gave.
      if (randr_ && event.type == randrEvents_ + RRScreenChangeNotify) {
        // Xlib does not update its own screen size by itself; without this call DisplayWidth and
        // DisplayHeight would keep the old one.
        XRRUpdateConfiguration(&event);
        changed = true;
      } else if (event.type == ConfigureNotify && event.xconfigure.window == c_->root) {
        c_->width = event.xconfigure.width;
        c_->height = event.xconfigure.height;
        changed = true;
      }
    }
    return changed;
  }

 private:
  std::unique_ptr<Connection> c_;
  bool randr_ = false;
  int randrEvents_ = 0;
  Window owner_ = 0;
};

}  // namespace

std::vector<Monitor> TidyMonitors(std::vector<Monitor> reported) {
  std::vector<Monitor> monitors;
  for (Monitor& monitor : reported) {
    // Also drops monitors that clipping has left with no area.
    if (monitor.area.width <= 0 || monitor.area.height <= 0) continue;
    bool repeated = std::any_of(monitors.begin(), monitors.end(),
                                [&](const Monitor& m) { return m.area == monitor.area; });
    if (repeated) {
      // A mirror of a primary monitor keeps the primary flag on the one listed.
      if (monitor.primary)
        for (Monitor& m : monitors) m.primary = m.area == monitor.area;
      continue;
    }
    monitors.push_back(std::move(monitor));
  }
  bool primarySeen = false;
  // Leaves exactly one primary in a list that is not empty: the first one flagged, or the first
  // monitor if none is.
  for (Monitor& monitor : monitors) {
    monitor.primary = monitor.primary && !primarySeen;
    primarySeen = primarySeen || monitor.primary;
  }
  if (!primarySeen && !monitors.empty()) monitors.front().primary = true;
  return monitors;
}

std::vector<Monitor> ListMonitors(const Connection& c) {
  const PixelArea root{0, 0, DisplayWidth(c.display, c.screen), DisplayHeight(c.display, c.screen)};
  // Only what lies on the root can be read and covered; a monitor defined past its edge counts
  // for the part on it.
  auto onRoot = [&](std::vector<Monitor> monitors) {
    for (Monitor& m : monitors) {
      // A monitor at x -100 and 1000 wide becomes x 0 and 900 wide.
      int left = std::max(m.area.x, 0), top = std::max(m.area.y, 0);
      int right = std::min(m.area.x + m.area.width, root.width);
      int bottom = std::min(m.area.y + m.area.height, root.height);
      // One wholly off the root would get a negative size; it is held at 0, and TidyMonitors drops
      // it.
      m.area = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    }
    return TidyMonitors(std::move(monitors));
  };
  std::vector<Monitor> monitors = onRoot(RandrMonitors(c));
  // Tested after clipping and tidying, so a RandR list with nothing usable on the root also leads
  // to Xinerama.
  if (monitors.empty()) monitors = onRoot(XineramaMonitors(c));
  // The last resort keeps the result from ever being empty.
  if (monitors.empty()) monitors = {{"screen", root, true}};
  return monitors;
}

std::unique_ptr<MonitorSource> MakeMonitorSource(std::unique_ptr<Connection> connection) {
  return std::make_unique<X11Monitors>(std::move(connection));
}

}  // namespace platform::portable::x11
