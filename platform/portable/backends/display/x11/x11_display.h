// The display of the native Linux program: an X server. Frames are composed either in the
// server (pixmaps, server-side copies) or in client memory (presented with one shared-memory
// put), whichever is cheaper there; see OpenX11Display.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/portable/seams/display.h"

namespace platform::portable {

// The display named by $DISPLAY, or null with the reason. Composes in the server where it
// renders with a GPU (DRI3), in the client otherwise; TESSARY_COMPOSITION=server or client
// forces one. A hosted request draws in a window a host of savers made (the one it names, or
// XSCREENSAVER_WINDOW's, or the root): no window of the program's own, no grab, the cursor left
// alone; the snapshot is what XScreenSaver's image loader gives by the user's image settings
// (without the loader: the host's _SCREENSAVER_SCREENSHOT where it left one, else the root),
// shrunk to the window when the window is smaller. A trial window is a managed window of the
// program's own, a quarter of the screen, with the screen shrunk into it; keys and closing it
// end the run. With showFramesPerSecond the rate is drawn over each presented frame.
std::unique_ptr<Display> OpenX11Display(const DisplayRequest& request, std::string& whyNot);

// The monitors of the display named by $DISPLAY (RandR 1.5 monitors, else Xinerama's screens,
// else the one screen), told of changes by RandR's screen change events and by the root's
// size; the one saver per screen is whoever owns the selection _TESSARY_SAVER_S<screen>.
std::unique_ptr<MonitorSource> OpenX11Monitors(std::string& whyNot);

// The X server DISPLAY names; none when it names none.
std::optional<std::string> X11ServerName();

// From now on SIGTERM, SIGINT and SIGHUP end the run the normal way once it runs, however early
// they come; the display opened later sees them. False with the reason when they cannot be.
bool CatchEndSignals(std::string& whyNot);

}  // namespace platform::portable
