// How the saver gets the picture of an output: the one place that chooses among the routes a
// compositor offers, and what each route needs before the saver starts.
#pragma once

#include <optional>
#include <string>

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/globals.h"

namespace platform::portable::wayland {

// Best first.
enum class CaptureRoute {
  None,
  ExtCopy,         // the standard ext_image_copy_capture_manager_v1
  Screencopy,      // wlroots' zwlr_screencopy_manager_v1
  KWinScreenShot,  // KWin's org.kde.KWin.ScreenShot2 over D-Bus
  Portal,          // the desktop portal's Screenshot (GNOME), asked only when none of the above
};

CaptureRoute ChooseCaptureRoute(const Globals& globals);

// The picture of the output at its size in pixels, upright, by the chosen route; nothing with the
// reason, and `refused` true when the compositor refused the output as one disabled or going.
std::optional<Picture> CaptureOutput(Globals& globals, const Output& output, std::string& whyNot,
                                     bool& refused);

// Why the chosen route will give this program no pictures, when that can be known before the
// savers start, so that it is told once rather than by each: KWin's refusal, silence or a
// picture not of the output's size or format, found by taking the first output's picture.
std::optional<std::string> CaptureRefusal(const Globals& globals);

}  // namespace platform::portable::wayland
