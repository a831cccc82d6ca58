// The display of the native Linux program on a Wayland compositor that offers layer-shell and
// screen capture (sway and the other wlroots compositors). It covers one output: the screen is
// that output at its size in pixels, its picture taken before the cover shows.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/seams/display.h"

namespace platform::portable {

struct WaylandCoverRequest {
  std::string output;         // by its name; empty: the first the compositor lists
  bool takesKeyboard = true;  // of several covers, only one may
};

// The compositor $WAYLAND_DISPLAY names, or null with the reason: none there, or what it lacks
// for the saver in a sentence for the user (Missing() then says so).
std::unique_ptr<Display> OpenWaylandDisplay(const WaylandCoverRequest& request,
                                            std::string& whyNot);
std::unique_ptr<Display> OpenWaylandDisplay(std::string& whyNot);

// Whether the last failed opening found a compositor that lacks what the saver needs: then no
// other display is worth trying.
bool WaylandCompositorLacksWhatIsNeeded();

}  // namespace platform::portable
