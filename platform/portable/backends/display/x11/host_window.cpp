/*
 * Settles which window the program draws in, one a host names or a trial window of its own, and
 * which picture it starts from. FindHostWindow picks, checks and measures the window before it
 * looks for a snapshot. With an image loader installed it only records what the loader needs, so
 * the snapshot stays unset until TakeLoaderPicture has run; without one the snapshot is chosen at
 * once. These paths and MakeTrialWindow meet in ShrinkSnapshotToWindow, which keeps the source
 * drawable or puts an averaged copy in its place. Pixmaps made on the way are listed in the
 * HostWindow that uses them.
 */
#include "platform/portable/backends/display/x11/host_window.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/portable/backends/display/x11/image_loader.h"

namespace platform::portable::x11 {
namespace {

// XScreenSaver writes the number in hex ("0x2a00007"); decimal is taken too.
std::optional<Window> WindowNumber(std::string_view text) {
  int base = 10;
  if (text.starts_with("0x") || text.starts_with("0X")) {
    // std::from_chars takes no "0x" prefix, so it goes first: "0x2a00007" is read as 2a00007 in
    // base 16, which is 44040199.
    text.remove_prefix(2);
    base = 16;
  }
  unsigned long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // The number must fill the whole text, so "12ab" is refused, as are a bare "0x", a value too
  // large for the type and 0, which is no window in X.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value == 0)
    return std::nullopt;
  return Window(value);
}

// The host's picture of the desktop before blanking, if it left one on the window.
Pixmap ScreenshotOf(const Connection& c, Window window) {
  // Asked with only-if-exists: when no client has ever named this atom, no window can carry the
  // property, and nothing more need be asked.
  Atom property = XInternAtom(c.display, "_SCREENSAVER_SCREENSHOT", True);
  if (property == None) return 0;
  Atom type = None;
  int format = 0;
  unsigned long items = 0, after = 0;
  unsigned char* data = nullptr;
  Pixmap pixmap = 0;
  ErrorTrap trap(c.display);
  if (XGetWindowProperty(c.display, window, property, 0, 1, False, XA_PIXMAP, &type, &format,
                         &items, &after, &data) == Success &&
      type == XA_PIXMAP && format == 32 && items == 1 && data) {
    // Xlib hands back format 32 items as an array of longs, even where a long has 64 bits, so the
    // id is read as an unsigned long and not as a 32-bit number.
    pixmap = Pixmap(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  // An error from the server, such as a window that has just gone, voids the value even if one was
  // read.
  if (trap.Failed()) return 0;
  return pixmap;
}

// The depth goes with the size because X copies only between drawables of equal depth; a drawable
// is compared with the connection's depth before it is used.
struct Size {
  int width = 0, height = 0, depth = 0;
};

// Shown, and over the whole screen.
bool CoversScreen(const Connection& c, Window window) {
  ErrorTrap trap(c.display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(c.display, window, &attributes) || trap.Failed()) return false;
  // Viewable means that the window and all its ancestors are mapped; a mapped window inside an
  // unmapped parent does not count.
  if (attributes.map_state != IsViewable) return false;
  int x = 0, y = 0;
  Window child = None;
  // The position in the attributes is relative to the parent, which may be a frame, so the
  // window's own corner is translated to the root.
  if (!XTranslateCoordinates(c.display, window, c.root, 0, 0, &x, &y, &child)) return false;
  // On a 1920x1080 screen a window of that size at 0,0 covers it; one of 1920x1050 at 0,30 does
  // not, as its top is below 0.
  return x <= 0 && y <= 0 && x + attributes.width >= c.width && y + attributes.height >= c.height;
}

// Works for windows and pixmaps alike, since XGetGeometry takes either; none when the server knows
// no such drawable.
std::optional<Size> SizeOf(const Connection& c, Drawable drawable) {
  Window root;
  int x, y;
  unsigned width, height, border, depth;
  ErrorTrap trap(c.display);
  Status got = XGetGeometry(c.display, drawable, &root, &x, &y, &width, &height, &border, &depth);
  if (trap.Failed() || !got) return std::nullopt;
  return Size{int(width), int(height), int(depth)};
}

// Only a window that is or may be shown is a host's window: drawing in a pixmap or an input-only
// window would reach no one, and nothing would tell the program when its owner has gone.
std::optional<std::string> WhyNotShowable(const Connection& c, Window window) {
  XWindowAttributes attributes{};
  ErrorTrap trap(c.display);
  // This request takes windows only, so the id of a pixmap fails here and is reported as no
  // window.
  Status got = XGetWindowAttributes(c.display, window, &attributes);
  if (trap.Failed() || !got) return "there is no window " + std::to_string(window);
  if (attributes.c_class != InputOutput)
    return "window " + std::to_string(window) + " is input-only";
  return std::nullopt;
}

// The whole source, shrunk to the window, as a pixmap of ours.
Pixmap ShrunkCopy(const Connection& c, Drawable source, const Size& from, int width, int height) {
  // Fetches the pixels to this process, as the core protocol has no scaling copy. On null the 0
  // returned makes the caller keep the source unshrunk.
  XImage* image = XGetImage(c.display, source, 0, 0, unsigned(from.width), unsigned(from.height),
                            AllPlanes, ZPixmap);
  if (!image) return 0;
  std::vector<std::uint32_t> pixels(std::size_t(from.width) * from.height);
  // Copied row by row because the image's rows may be padded beyond their pixels. Each pixel is
  // taken as four bytes, so the image must hold 32 bits per pixel.
  for (int y = 0; y < from.height; ++y)
    std::memcpy(pixels.data() + std::size_t(y) * from.width,
                image->data + std::size_t(y) * image->bytes_per_line,
                std::size_t(from.width) * sizeof(std::uint32_t));
  XDestroyImage(image);
  std::vector<std::uint32_t> shrunk(std::size_t(width) * height);
  Shrink(pixels.data(), from.width, from.height, shrunk.data(), width, height);
  Pixmap pixmap =
      XCreatePixmap(c.display, c.root, unsigned(width), unsigned(height), unsigned(c.depth));
  // The XImage only points at the vector's memory, so `shrunk` has to live until the pixels are
  // put.
  XImage* put = XCreateImage(c.display, c.visual, unsigned(c.depth), ZPixmap, 0,
                             reinterpret_cast<char*>(shrunk.data()), unsigned(width),
                             unsigned(height), 32, width * int(sizeof(std::uint32_t)));
  if (put) {
    GC gc = XCreateGC(c.display, pixmap, 0, nullptr);
    XPutImage(c.display, pixmap, gc, put, 0, 0, 0, 0, unsigned(width), unsigned(height));
    XFreeGC(c.display, gc);
    // XDestroyImage frees the data along with the image; cleared first, the vector's memory is
    // freed once, by the vector.
    put->data = nullptr;  // the vector's
    XDestroyImage(put);
  }
  XSync(c.display, False);
  return pixmap;
}

// The daemon marks a window of its own with its version, which is how its command finds it.
bool XScreenSaverRuns(const Connection& c) {
  Atom version = XInternAtom(c.display, "_SCREENSAVER_VERSION", True);
  if (version == None) return false;
  Window root = 0, parent = 0;
  Window* children = nullptr;
  unsigned count = 0;
  ErrorTrap trap(c.display);
  if (!XQueryTree(c.display, c.root, &root, &parent, &children, &count)) return false;
  bool found = false;
  // Looks only at direct children of the root, and stops at the first that carries the property as
  // a string; what the version says is not read.
  for (unsigned i = 0; i < count && !found; ++i) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(c.display, children[i], version, 0, 16, False, XA_STRING, &type, &format,
                           &items, &after, &data) == Success &&
        type == XA_STRING)
      found = true;
    if (data) XFree(data);
  }
  if (children) XFree(children);
  // The answer is not used: a child that vanished between the tree query and the read does not
  // change what was found.
  trap.Failed();
  return found;
}

// The snapshot `source` of `sourceSize`, shrunk to the window when larger than it.
void ShrinkSnapshotToWindow(const Connection& c, HostWindow& host, Drawable source,
                            const Size& sourceSize) {
  // Set before the shrinking, so that a failed copy leaves the full-size source as the snapshot.
  host.snapshot = source;
  // One side too large is enough to shrink, and the proportions are not kept: 1920x1080 for a
  // window of 1920x500 becomes 1920x500.
  if (sourceSize.width <= host.width && sourceSize.height <= host.height) return;
  // A preview: the whole desktop in the little window, not its top-left corner.
  if (Pixmap shrunk = ShrunkCopy(c, source, sourceSize, host.width, host.height)) {
    host.madeHere.push_back(shrunk);
    host.snapshot = shrunk;
    // The snapshot is now a pixmap, even where the source was the root.
    host.snapshotIsRoot = false;
  }
}

}  // namespace

void Shrink(const std::uint32_t* from, int width, int height, std::uint32_t* to, int toWidth,
            int toHeight) {
  for (int y = 0; y < toHeight; ++y) {
    // Multiplied in 64 bits so that large sizes do not overflow. Five source rows to two targets
    // give rows 0-1 and 2-4: the bands meet without gap or overlap.
    const int top = int(std::int64_t(y) * height / toHeight);
    // At least one row is taken, which matters when enlarging: two rows to four give the source
    // rows 0, 0, 1, 1.
    const int bottom = std::max(top + 1, int(std::int64_t(y + 1) * height / toHeight));
    for (int x = 0; x < toWidth; ++x) {
      const int left = int(std::int64_t(x) * width / toWidth);
      const int right = std::max(left + 1, int(std::int64_t(x + 1) * width / toWidth));
      std::uint64_t red = 0, green = 0, blue = 0, count = 0;
      for (int j = top; j < bottom && j < height; ++j) {
        for (int i = left; i < right && i < width; ++i) {
          const std::uint32_t pixel = from[std::size_t(j) * width + i];
          red += (pixel >> 16) & 0xFF;
          green += (pixel >> 8) & 0xFF;
          blue += pixel & 0xFF;
          ++count;
        }
      }
      // Only an empty source leaves the count at 0; the target pixel then comes out black instead
      // of dividing by zero.
      if (count == 0) count = 1;
      to[std::size_t(y) * toWidth + x] =
          std::uint32_t((red / count) << 16 | (green / count) << 8 | (blue / count));
    }
  }
}

std::unique_ptr<HostWindow> FindHostWindow(const Connection& c, std::optional<std::uint32_t> id,
                                           std::string& whyNot) {
  auto host = std::make_unique<HostWindow>();
  // An explicit id wins over the environment, and the root is the last choice. An empty variable
  // counts as unset, but a malformed one is an error and does not fall back to the root.
  if (id) {
    host->window = Window(*id);
  } else if (const char* named = std::getenv("XSCREENSAVER_WINDOW"); named && *named) {
    std::optional<Window> window = WindowNumber(named);
    if (!window) {
      whyNot = std::string("XSCREENSAVER_WINDOW is \"") + named + "\", not a window number";
      return nullptr;
    }
    host->window = *window;
  } else {
    host->window = c.root;
  }
  if (std::optional<std::string> why = WhyNotShowable(c, host->window)) {
    whyNot = *why;
    return nullptr;
  }
  std::optional<Size> size = SizeOf(c, host->window);
  if (!size) {
    whyNot = "there is no window " + std::to_string(host->window);
    return nullptr;
  }
  // The pixmaps made here have the connection's depth, and copying them to a window of another
  // depth would be an X error.
  if (size->depth != c.depth) {
    whyNot = "window " + std::to_string(host->window) + " is not of the screen's depth";
    return nullptr;
  }
  host->width = size->width;
  host->height = size->height;
  if (host->window == c.root) {
    ErrorTrap trap(c.display);
    Pixmap before = XCreatePixmap(c.display, c.root, unsigned(host->width), unsigned(host->height),
                                  unsigned(c.depth));
    // A plain GC clips by child windows, so the copy takes the root's own pixels and not the
    // windows lying on it.
    GC gc = XCreateGC(c.display, before, 0, nullptr);
    XCopyArea(c.display, c.root, before, gc, 0, 0, unsigned(host->width), unsigned(host->height), 0,
              0);
    XFreeGC(c.display, gc);
    // X errors arrive later than the requests that cause them; the sync brings them in before the
    // trap is asked.
    XSync(c.display, False);
    if (!trap.Failed()) {
      host->rootBefore = before;
      host->madeHere.push_back(before);
    }
  }

  Drawable source = ScreenshotOf(c, host->window);
  // The property may name a pixmap that its owner has since freed, so the server is asked for its
  // size; a stale or wrong-depth one is treated as no screenshot.
  std::optional<Size> sourceSize = source ? SizeOf(c, source) : std::nullopt;
  if (!sourceSize || sourceSize->depth != c.depth) source = 0;
  // XScreenSaver's settings' preview leaves a screenshot on its pane; other hosts do not.
  host->hostIsXScreenSaver = source || XScreenSaverRuns(c);
  if ((host->loader = FindImageLoader())) {
    // May be 0: LoadHostImage then copies the root itself at the time it runs.
    host->loaderDesktop = source;
    // A host that covers the screen before it starts us and leaves no screenshot (MATE's) has
    // left nothing of the desktop to take.
    host->loaderDesktopIsHostsCover =
        !source && host->window != c.root && CoversScreen(c, host->window);
  } else if (!source) {
    // Without XScreenSaver's loader there is no setting to honour: the desktop, as by hand.
    source = c.root;
    // Replaces the size along with the source, so that without a loader the size is set whichever
    // drawable was chosen.
    sourceSize = Size{c.width, c.height, c.depth};
    host->snapshotIsRoot = true;
  }
  if (!host->loader) ShrinkSnapshotToWindow(c, *host, source, *sourceSize);
  // Only what shows the window's state: its input is the host's.
  XSelectInput(c.display, host->window, ExposureMask | StructureNotifyMask);
  return host;
}

// Does nothing without a loader, and the loader is reset below, so a second call is harmless.
void TakeLoaderPicture(const Connection& c, HostWindow& host) {
  if (!host.loader) return;
  std::string failed;
  Pixmap picture =
      LoadHostImage(c, *host.loader, host.loaderDesktop, host.loaderDesktopIsHostsCover, failed);
  // A failed loader does not end the run: the pixmap is returned all the same and becomes the
  // snapshot. When an end signal stopped the loader the text is empty and nothing is printed.
  if (!failed.empty()) std::fprintf(stderr, "tessary: %s\n", failed.c_str());
  host.loader.reset();
  host.madeHere.push_back(picture);
  ShrinkSnapshotToWindow(c, host, picture, Size{c.width, c.height, c.depth});
}

std::unique_ptr<HostWindow> MakeTrialWindow(const Connection& c) {
  ::Display* display = c.display;
  auto host = std::make_unique<HostWindow>();
  host->trial = true;
  // Half of each side, a quarter of the area: 1920x1080 gives 960x540, centred at 480,270. At
  // least 1, because X refuses a window without width or height.
  host->width = std::max(c.width / 2, 1);
  host->height = std::max(c.height / 2, 1);
  // The screen before the window appears on it.
  ShrinkSnapshotToWindow(c, *host, c.root, Size{c.width, c.height, c.depth});
  // The root itself remains only when nothing was shrunk, because the copy failed or the screen is
  // no larger than the window.
  if (host->snapshot == c.root) host->snapshotIsRoot = true;
  XSetWindowAttributes attributes{};
  attributes.background_pixel = BlackPixel(display, c.screen);
  attributes.event_mask = KeyPressMask | ExposureMask | StructureNotifyMask;
  host->window =
      XCreateWindow(display, c.root, (c.width - host->width) / 2, (c.height - host->height) / 2,
                    unsigned(host->width), unsigned(host->height), 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel | CWEventMask, &attributes);
  // Its frames are drawn for one size.
  XSizeHints* size = XAllocSizeHints();
  // Equal minimum and maximum ask the window manager to keep the size fixed; if the allocation
  // fails the window is shown without that hint.
  if (size) {
    size->flags = PMinSize | PMaxSize;
    size->min_width = size->max_width = host->width;
    size->min_height = size->max_height = host->height;
    XSetWMNormalHints(display, host->window, size);
    XFree(size);
  }
  XClassHint hint{const_cast<char*>("tessary"), const_cast<char*>("Tessary")};
  XSetClassHint(display, host->window, &hint);
  XStoreName(display, host->window, "Screen Tessary");
  // With this protocol set, the window manager sends a message when the user closes the window,
  // instead of cutting the connection.
  host->closeRequest = XInternAtom(display, "WM_DELETE_WINDOW", False);
  XSetWMProtocols(display, host->window, &host->closeRequest, 1);
  // Mapped after the hints, class and protocols are set, since a window manager reads them when it
  // takes the window on.
  XMapRaised(display, host->window);
  XSync(display, False);
  return host;
}

}  // namespace platform::portable::x11
