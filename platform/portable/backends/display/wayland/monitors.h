// The outputs of a Wayland compositor as the supervisor's monitors: each output's name, its
// place in the compositor's layout (xdg-output) and its size in pixels; the first listed takes
// the input. One saver per compositor through a lock in $XDG_RUNTIME_DIR named after the
// compositor's socket (saver_lock.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/seams/monitors.h"

namespace platform::portable::wayland {

// The monitors of outputs that told everything about themselves; mirrored ones once.
std::vector<Monitor> MonitorsOf(const Globals& globals);

}  // namespace platform::portable::wayland

namespace platform::portable {

// The compositor's outputs, or null with the reason (no compositor, or one that lacks what the
// saver needs: WaylandCompositorLacks() says so then).
std::unique_ptr<MonitorSource> OpenWaylandMonitors(std::string& whyNot);

}  // namespace platform::portable
