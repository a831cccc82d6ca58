// The monitors of an X screen as the server reports them, and the one saver per screen.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/portable/backends/display/x11/connection.h"
#include "platform/portable/seams/monitors.h"

namespace platform::portable::x11 {

// What the server calls monitors, in its order: RandR 1.5's where the server has them, else
// Xinerama's screens, else the one screen (named "screen"). One is primary, areas that repeat
// another's are left out.
std::vector<Monitor> ListMonitors(const Connection& connection);

// The order and primary flag the source promises, from what a server reported.
std::vector<Monitor> TidyMonitors(std::vector<Monitor> reported);

std::unique_ptr<MonitorSource> MakeMonitorSource(std::unique_ptr<Connection> connection);

}  // namespace platform::portable::x11
