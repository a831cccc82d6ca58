// The display of the native Linux program on a Wayland compositor that offers layer-shell and
// screen capture (sway and the other wlroots compositors). It covers one output: the screen is
// that output at its size in pixels, its picture taken before the cover shows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/portable/seams/display.h"

namespace platform::portable {

struct WaylandCoverRequest {
  std::string output;         // by its name; empty: the first the compositor lists
  bool takesKeyboard = true;  // of several covers, only one may
  // The run ends when the output goes or the compositor takes the cover away. One output's
  // saver of several is told so here (Gone), for its supervisor, whom a saver ending by itself
  // would otherwise tell that the run is over; likewise when the output is not there to begin
  // with or its picture is refused.
  DisplayRequest::MonitorFault* gone = nullptr;
};

// The compositor $WAYLAND_DISPLAY names, or null with the reason: none there, or what it lacks
// for the saver.
std::unique_ptr<Display> OpenWaylandDisplay(const WaylandCoverRequest& request,
                                            std::string& whyNot);
// As the program's table opens it: the output of the request's monitor (the first with none),
// with the keyboard when the request takes the input. A host's window or the trial window is
// an X window: such a request is not for this display. --fps is not drawn here.
std::unique_ptr<Display> OpenWaylandDisplay(const DisplayRequest& request, std::string& whyNot);

// When the last opening found a compositor that cannot have the saver (no layer-shell, no
// screen capture): what it lacks and what works, in a sentence for the user. No other display
// is worth trying then.
std::optional<std::string> WaylandCompositorLacks();

// The compositor WAYLAND_DISPLAY names; none when it names none.
std::optional<std::string> WaylandServerName();

}  // namespace platform::portable
