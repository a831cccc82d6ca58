// A window that a host of savers made for the program to draw in (XScreenSaver's full-screen
// window, or the preview pane of its settings). The program makes no window of its own then,
// takes no grab and leaves the cursor alone: the host owns input and ends the program with
// SIGTERM.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/portable/backends/display/x11/connection.h"

namespace platform::portable::x11 {

struct HostWindow {
  Window window = 0;
  int width = 0;
  int height = 0;
  // What the snapshot is read from: the desktop as the host saw it before blanking (its
  // _SCREENSAVER_SCREENSHOT pixmap), or the root; shrunk to the window when larger than it.
  Drawable snapshot = 0;
  bool snapshotIsRoot = false;
  Pixmap madeHere = 0;  // a shrunk copy of ours, freed with the display
};

// The window numbered `id`; none: the one XSCREENSAVER_WINDOW names, or the root window. Null
// with the reason when there is no such window or it cannot take the program's pixels.
std::unique_ptr<HostWindow> FindHostWindow(const Connection& connection,
                                           std::optional<std::uint32_t> id, std::string& whyNot);

// The picture `from` of `width` x `height` pixels brought to `to` by averaging the source pixels
// that each target pixel covers (0x00RRGGBB, row-major).
void Shrink(const std::uint32_t* from, int width, int height, std::uint32_t* to, int toWidth,
            int toHeight);

}  // namespace platform::portable::x11
