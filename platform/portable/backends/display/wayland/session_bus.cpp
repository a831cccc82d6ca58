#include "platform/portable/backends/display/wayland/session_bus.h"

#include <gio/gio.h>
#include <signal.h>

namespace platform::portable::wayland {

GDBusConnection* SessionBus(std::string& whyNot) {
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &before);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (!bus) {
    whyNot = std::string("there is no D-Bus session bus (") +
             (error ? error->message : "no reason given") + ")";
    if (error) g_error_free(error);
  }
  return bus;
}

}  // namespace platform::portable::wayland
