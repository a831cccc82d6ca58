// The D-Bus session bus through GIO, for the desktop portal and GNOME's idle monitor.
#pragma once

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::portable::wayland {

// A reference to the session bus, or null with the reason. GIO reads the bus on a thread of its
// own, made here with every signal blocked: the end signals and the ends of children are read
// through a signalfd by whoever waits for them, and a thread that let them through would take
// them away.
GDBusConnection* SessionBus(std::string& whyNot);

}  // namespace platform::portable::wayland
