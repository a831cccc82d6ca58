// The picture XScreenSaver's image hacks show: its image loader, xscreensaver-getimage, draws it
// onto a pixmap of ours, choosing by the user's settings (grabDesktopImages, chooseRandomImages,
// imageDirectory in ~/.xscreensaver) between the desktop, a picture from the user's folder and
// colour bars.
#pragma once

#include <optional>
#include <string>

#include "platform/portable/backends/display/x11/connection.h"

namespace platform::portable::x11 {

// The loader's path: on PATH (the daemon puts its own folder there), else where Debian installs
// it; none when it is not installed.
std::optional<std::string> FindImageLoader();

// A pixmap of the screen's size with what the loader drew on it. When the loader failed, `whyNot`
// says why and the pixmap holds what it drew, black where it drew nothing: never the desktop
// unasked. `desktop` is the host's picture of the desktop before blanking (none: the root as it
// shows now); the loader takes it only when the user allows desktop pictures, and never when
// `desktopIsHostsCover` (the root shows nothing but the host's own window). An end signal stops
// the loader, says nothing and stays for the run to see.
Pixmap LoadHostImage(const Connection& connection, const std::string& loader, Drawable desktop,
                     bool desktopIsHostsCover, std::string& whyNot);

}  // namespace platform::portable::x11
