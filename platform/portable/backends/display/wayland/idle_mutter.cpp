// GNOME's idle monitor, asked over D-Bus for the session's idle time
// (org.gnome.Mutter.IdleMonitor, GetIdletime on /org/gnome/Mutter/IdleMonitor/Core).
#include <gio/gio.h>
#include <time.h>

#include "platform/portable/backends/display/common/asked_idle.h"
#include "platform/portable/backends/display/wayland/idle_wayland.h"
#include "platform/portable/backends/display/wayland/session_bus.h"

namespace platform::portable::wayland {
namespace {

constexpr int kAnswerMs = 5000;  // a monitor that does not answer in this time is gone

// The monotonic clock keeps the count free of changes to the wall clock. Parts of a millisecond
// are dropped: 12 s and 345678901 ns give 12345.
std::uint64_t NowMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::uint64_t(now.tv_sec) * 1000 + std::uint64_t(now.tv_nsec) / 1000000;
}

// Gets no events: each Poll asks the monitor anew and hands the answer, with the current time, to
// asked_, which decides. Arm only tells asked_ the new terms and sends nothing. The object takes
// over one reference to the bus and drops it at the end.
class MutterIdle final : public IdleSource {
 public:
  explicit MutterIdle(GDBusConnection* bus) : bus_(bus) {}
  ~MutterIdle() override { g_object_unref(bus_); }

  // The idle time in ms, or nothing with the reason.
  std::optional<std::uint64_t> IdleTime(std::string& whyNot) {
    GError* error = nullptr;
    // Blocks the caller for up to kAnswerMs. The flag keeps the call from starting a service that
    // is not running, and the expected type "(t)" turns a reply of another shape into an error, so
    // the unpacking below can rely on it.
    GVariant* reply = g_dbus_connection_call_sync(
        bus_, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
        "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, G_VARIANT_TYPE("(t)"),
        G_DBUS_CALL_FLAGS_NO_AUTO_START, kAnswerMs, nullptr, &error);
    if (!reply) {
      whyNot = std::string("there is no GNOME idle monitor on the session bus (") +
               (error ? error->message : "no answer") + ")";
      if (error) g_error_free(error);
      return std::nullopt;
    }
    guint64 idle = 0;
    g_variant_get(reply, "(t)", &idle);
    g_variant_unref(reply);
    return idle;
  }

  void Arm(std::uint32_t idleMs, bool afterActivity) override {
    asked_.Arm(idleMs, afterActivity, NowMs());
  }
  Check Poll() override {
    std::string whyNot;
    std::optional<std::uint64_t> idle = IdleTime(whyNot);
    if (!idle) {
      return Check{.idle = false, .askAgainMs = std::nullopt, .fault = whyNot};
    }
    return asked_.Told(*idle, NowMs());
  }
  // There is no descriptor to wait on; the caller has to poll by time.
  int Descriptor() const override { return -1; }

 private:
  GDBusConnection* bus_;
  display_common::AskedIdle asked_;
};

}  // namespace

std::unique_ptr<IdleSource> OpenMutterIdle(std::string& whyNot) {
  GDBusConnection* bus = SessionBus(whyNot);
  if (!bus) {
    whyNot = "no GNOME idle monitor: " + whyNot;
    return nullptr;
  }
  auto monitor = std::make_unique<MutterIdle>(bus);
  // One trial question, so that a session without the monitor is found out here and not at the
  // first Poll. The time it returns is not used.
  if (!monitor->IdleTime(whyNot)) return nullptr;
  return monitor;
}

}  // namespace platform::portable::wayland
