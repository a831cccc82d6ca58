// How the picture of an output is taken on this compositor, chosen in one place: the standard
// capture protocol where offered, else wlroots' screen capture, else the desktop portal's
// Screenshot (GNOME).
#pragma once

#include <optional>
#include <string>

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/globals.h"

namespace platform::portable::wayland {

enum class CaptureRoute { None, ExtCopy, Screencopy, Portal };

// The first route the compositor allows, best first. The portal is asked only when the
// compositor offers no capture of its own.
CaptureRoute ChooseCaptureRoute(const Globals& globals);

// Nothing with the reason; `refused` then says whether wlroots' capture refused the output.
std::optional<Picture> TakePicture(CaptureRoute route, Globals& globals, const Output& output,
                                   std::string& whyNot, bool& refused);

}  // namespace platform::portable::wayland
