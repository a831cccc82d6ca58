#include "platform/portable/backends/display/x11/image_loader.h"

#include <X11/Xatom.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/portable/backends/display/common/end_signals.h"
#include "platform/portable/backends/display/x11/helper_group.h"

namespace platform::portable::x11 {
namespace {

constexpr const char* kLoaderName = "xscreensaver-getimage";
constexpr const char* kDebianFolder = "/usr/libexec/xscreensaver";
// A folder of large pictures can take a while; a loader that hangs must not keep the host's
// window black for ever.
constexpr long kLoaderTimeoutMs = 30'000;

bool Executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

std::string Hex(unsigned long id) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%lx", id);
  return text;
}

// The loader run to its end with our arguments and no shell between, in a process group of its
// own that is gone when this returns; false with the reason when it failed.
bool RunLoader(const std::string& loader, Window window, Pixmap pixmap, bool noDesktop,
               std::string& whyNot) {
  std::string windowText = Hex(window), pixmapText = Hex(pixmap), noDesktopText = "--no-desktop";
  std::vector<char*> argv = {const_cast<char*>(loader.c_str())};
  // As the user's settings would choose with desktop pictures off: a picture of theirs or bars.
  if (noDesktop) argv.push_back(noDesktopText.data());
  argv.insert(argv.end(), {windowText.data(), pixmapText.data(), nullptr});
  // An end asked for meanwhile stays in the pipe for the run to see.
  HelperEnd end =
      RunInOwnGroup(argv.data(), kLoaderTimeoutMs, display_common::EndRequestDescriptor());
  switch (end.how) {
    case HelperEnd::How::Exited:
      if (end.value == 0) return true;
      whyNot = loader + " ended with status " + std::to_string(end.value);
      break;
    case HelperEnd::How::Signalled:
      whyNot = loader + " was ended by a signal";
      break;
    case HelperEnd::How::TimedOut:
      whyNot = loader + " gave no picture within " + std::to_string(kLoaderTimeoutMs / 1000) + " s";
      break;
    case HelperEnd::How::EndAsked:
      break;  // the run's normal end, nothing to tell
    case HelperEnd::How::NotStarted:
      whyNot = loader + " cannot be started: " + std::strerror(end.value);
      break;
  }
  return false;
}

}  // namespace

std::optional<std::string> FindImageLoader() {
  if (const char* path = std::getenv("PATH")) {
    std::string_view folders = path;
    while (!folders.empty()) {
      std::size_t colon = folders.find(':');
      std::string_view folder = folders.substr(0, colon);
      folders = colon == std::string_view::npos ? std::string_view() : folders.substr(colon + 1);
      if (folder.empty()) continue;  // the current folder: not where a host's helper lives
      std::string candidate = std::string(folder) + "/" + kLoaderName;
      if (Executable(candidate)) return candidate;
    }
  }
  std::string installed = std::string(kDebianFolder) + "/" + kLoaderName;
  if (Executable(installed)) return installed;
  return std::nullopt;
}

// The loader fits its picture to the window it is given and, for the desktop, takes the part of
// the window's _SCREENSAVER_SCREENSHOT under that window. So it gets an unmapped window of ours
// that covers the whole screen and carries the desktop: the desktop comes whole, and a picture
// from a file fits the screen, whatever the size of the host's window.
Pixmap LoadHostImage(const Connection& c, const std::string& loader, Drawable desktop,
                     bool desktopIsHostsCover, std::string& whyNot) {
  ::Display* display = c.display;
  const unsigned width = unsigned(c.width), height = unsigned(c.height);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  Window stand = XCreateWindow(display, c.root, 0, 0, width, height, 0, CopyFromParent, InputOutput,
                               CopyFromParent, CWOverrideRedirect, &attributes);
  Pixmap shown = 0;
  if (!desktop) {
    shown = XCreatePixmap(display, c.root, width, height, unsigned(c.depth));
    XGCValues values{};
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    GC gc = XCreateGC(display, shown, GCSubwindowMode | GCGraphicsExposures, &values);
    XCopyArea(display, c.root, shown, gc, 0, 0, width, height, 0, 0);
    XFreeGC(display, gc);
    desktop = shown;
  }
  Atom property = XInternAtom(display, "_SCREENSAVER_SCREENSHOT", False);
  unsigned long id = desktop;
  XChangeProperty(display, stand, property, XA_PIXMAP, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&id), 1);

  Pixmap picture = XCreatePixmap(display, c.root, width, height, unsigned(c.depth));
  GC gc = XCreateGC(display, picture, 0, nullptr);
  XSetForeground(display, gc, BlackPixel(display, c.screen));
  XFillRectangle(display, picture, gc, 0, 0, width, height);
  XFreeGC(display, gc);
  // The loader draws through a connection of its own: ours must exist on the server first.
  XSync(display, False);
  RunLoader(loader, stand, picture, desktopIsHostsCover, whyNot);
  XDestroyWindow(display, stand);
  if (shown) XFreePixmap(display, shown);
  XSync(display, False);
  return picture;
}

}  // namespace platform::portable::x11
