// A window that a host of savers made for the program to draw in (XScreenSaver's full-screen
// window, or the preview pane of its settings). The program makes no window of its own then,
// takes no grab and leaves the cursor alone: the host owns input and ends the program with
// SIGTERM.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/portable/backends/display/x11/connection.h"

namespace platform::portable::x11 {

struct HostWindow {
  Window window = 0;
  int width = 0;
  int height = 0;
  // What the snapshot is read from: the picture XScreenSaver's image loader gave, or without
  // the loader the desktop as the host saw it before blanking (its _SCREENSAVER_SCREENSHOT
  // pixmap), or the root; shrunk to the window when larger than it.
  Drawable snapshot = 0;
  bool snapshotIsRoot = false;
  std::vector<Pixmap> madeHere;  // pixmaps of ours, freed with the display
  // The root's own picture when the window is the root (--root by hand, no host's window): the
  // frames are drawn on the desktop itself, and this, not the snapshot the loader may have
  // made of something else, is what the run's end puts back.
  Pixmap rootBefore = 0;
  // The image loader the snapshot waits for (TakeLoaderPicture), and the host's picture of the
  // desktop it is given (none: the root as it shows then).
  std::optional<std::string> loader;
  Drawable loaderDesktop = 0;
  bool loaderDesktopIsHostsCover = false;
  // XScreenSaver made the window: its settings for the program decide over the stored ones.
  bool hostIsXScreenSaver = false;
  // A window of the program's own for a trial run: it reads keys and the close request, and it
  // is destroyed with the display.
  bool trial = false;
  Atom closeRequest = 0;  // WM_DELETE_WINDOW, for a trial window
};

// The window numbered `id`; none: the one XSCREENSAVER_WINDOW names, or the root window. Null
// with the reason when there is no such window or it cannot take the program's pixels.
std::unique_ptr<HostWindow> FindHostWindow(const Connection& connection,
                                           std::optional<std::uint32_t> id, std::string& whyNot);

// Runs the image loader the window waits for, if any, and makes its picture the snapshot. It may
// take long: it belongs after the wait for the display's answer, where an end signal reaches the
// run.
void TakeLoaderPicture(const Connection& connection, HostWindow& host);

// A managed window of a quarter of the screen, shown, with the screen as it was just before
// shrunk to it as the snapshot.
std::unique_ptr<HostWindow> MakeTrialWindow(const Connection& connection);

// The picture `from` of `width` x `height` pixels brought to `to` by averaging the source pixels
// that each target pixel covers (0x00RRGGBB, row-major).
void Shrink(const std::uint32_t* from, int width, int height, std::uint32_t* to, int toWidth,
            int toHeight);

}  // namespace platform::portable::x11
