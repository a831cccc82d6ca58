// The idle time of a Wayland session: the compositor's ext-idle-notify-v1 where offered, else
// KDE's older idle protocol (all that sway 1.7 offers), else GNOME's idle monitor
// (org.gnome.Mutter.IdleMonitor on the session bus), since mutter offers no idle protocol.
#pragma once

#include <memory>
#include <string>

#include "platform/portable/seams/idle.h"

namespace platform::portable {

// Null with the reason when the session has none of them.
std::unique_ptr<IdleSource> OpenWaylandIdle(std::string& whyNot);

}  // namespace platform::portable

namespace platform::portable::wayland {

// GNOME's idle monitor alone; null with the reason when the session bus has none.
std::unique_ptr<IdleSource> OpenMutterIdle(std::string& whyNot);

}  // namespace platform::portable::wayland
