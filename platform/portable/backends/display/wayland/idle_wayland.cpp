/*
 * Opens an idle source for a Wayland session, trying the compositor's own idle protocols first and
 * GNOME's monitor after them. ProtocolIdle keeps a connection of its own: Open binds a notifier
 * and a seat, Arm asks for one notification, and the events dispatched by Poll switch the idle
 * state that Poll then reports. Open must have succeeded before Arm, Poll or Descriptor is called,
 * since these use the display without testing it. Both protocols end in the same two handlers,
 * Idled and Resumed.
 */
#include "platform/portable/backends/display/wayland/idle_wayland.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ext-idle-notify-v1.h"
#include "idle.h"

namespace platform::portable {
namespace {

// Told by the compositor: idle once the time passed with no input, resumed at the next input.
class ProtocolIdle final : public IdleSource {
 public:
  // The notification goes before its notifier and all proxies before the disconnect. Each pointer
  // is tested because Open may have failed at any step, and OpenWaylandIdle then destroys the
  // half-opened object.
  ~ProtocolIdle() override {
    Release();
    if (extNotifier_) ext_idle_notifier_v1_destroy(extNotifier_);
    if (kdeIdle_) org_kde_kwin_idle_destroy(kdeIdle_);
    if (seat_) wl_seat_destroy(seat_);
    if (registry_) wl_registry_destroy(registry_);
    if (display_) wl_display_disconnect(display_);
  }

  bool Open(std::string& whyNot) {
    const char* name = std::getenv("WAYLAND_DISPLAY");
    if (!name || !*name) {
      whyNot = "WAYLAND_DISPLAY is not set";
      return false;
    }
    display_ = wl_display_connect(nullptr);
    if (!display_) {
      whyNot = std::string("cannot connect to the Wayland compositor \"") + name + "\"";
      return false;
    }
    static const wl_registry_listener listener = {OnGlobal, OnGlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    if (wl_display_roundtrip(display_) < 0) {
      whyNot = "the Wayland compositor closed the connection";
      return false;
    }
    // Either notifier will do, but the seat is needed with both, because each request for a
    // notification names the seat whose input counts.
    if ((!extNotifier_ && !kdeIdle_) || !seat_) {
      whyNot =
          "this Wayland compositor offers no idle protocol (ext-idle-notify-v1 or "
          "org_kde_kwin_idle)";
      return false;
    }
    return true;
  }

  // Replaces any earlier notification, and with it the state. ext-idle-notify is preferred when
  // both are offered. With Arm(60000, true) the idle event after the first 60 s is ignored; the
  // next input brings Resumed, and only another 60 s without input sets idle_.
  void Arm(std::uint32_t idleMs, bool afterActivity) override {
    Release();
    idle_ = false;
    waitingForActivity_ = afterActivity;
    if (extNotifier_) {
      static const ext_idle_notification_v1_listener listener = {OnExtIdled, OnExtResumed};
      extNotification_ = ext_idle_notifier_v1_get_idle_notification(extNotifier_, idleMs, seat_);
      ext_idle_notification_v1_add_listener(extNotification_, &listener, this);
    } else {
      static const org_kde_kwin_idle_timeout_listener listener = {OnKdeIdle, OnKdeResumed};
      kdeTimeout_ = org_kde_kwin_idle_get_idle_timeout(kdeIdle_, seat_, idleMs);
      org_kde_kwin_idle_timeout_add_listener(kdeTimeout_, &listener, this);
    }
    // Requests wait in the client's buffer until flushed; without this the compositor would not
    // learn of the notification, nor start its time, before the next Poll.
    wl_display_flush(display_);
  }

  Check Poll() override {
    Check check;
    // Events already queued are handled first, then those still in the socket, so the idle_ copied
    // below is up to date.
    if (wl_display_dispatch_pending(display_) < 0 || !ReadWaiting()) {
      check.fault = "the Wayland compositor closed the connection";
      return check;
    }
    wl_display_flush(display_);
    check.idle = idle_;
    return check;
  }

  int Descriptor() const override { return wl_display_get_fd(display_); }

 private:
  // Reads what the compositor sent without waiting; false when it went.
  bool ReadWaiting() {
    // libwayland refuses to prepare a read while undispatched events are queued, hence the loop.
    // Once it succeeds, the read must be ended by exactly one of wl_display_read_events or
    // wl_display_cancel_read, which the two branches below see to.
    while (wl_display_prepare_read(display_) != 0)
      if (wl_display_dispatch_pending(display_) < 0) return false;
    wl_display_flush(display_);
    pollfd readable = {wl_display_get_fd(display_), POLLIN, 0};
    // The timeout of 0 only looks whether data is there. Reading without that look could block the
    // caller.
    if (poll(&readable, 1, 0) > 0) {
      if (wl_display_read_events(display_) < 0) return false;
    } else {
      wl_display_cancel_read(display_);
    }
    // Reading only queues the events; this dispatch runs the handlers that change idle_. The error
    // test also catches a connection that has failed for good.
    return wl_display_dispatch_pending(display_) >= 0 && !wl_display_get_error(display_);
  }

  // Nulling the pointers lets Arm and the destructor both call this without destroying anything
  // twice.
  void Release() {
    if (extNotification_) ext_idle_notification_v1_destroy(extNotification_);
    if (kdeTimeout_) org_kde_kwin_idle_timeout_release(kdeTimeout_);
    extNotification_ = nullptr;
    kdeTimeout_ = nullptr;
  }

  // An idle event while activity is still awaited belongs to the stretch before that activity and
  // is dropped.
  void Idled() {
    if (!waitingForActivity_) idle_ = true;
  }
  void Resumed() {
    waitingForActivity_ = false;
    idle_ = false;
  }

  static void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
    auto& idle = *static_cast<ProtocolIdle*>(data);
    if (std::strcmp(interface, ext_idle_notifier_v1_interface.name) == 0) {
      idle.extNotifier_ = static_cast<ext_idle_notifier_v1*>(
          wl_registry_bind(registry, name, &ext_idle_notifier_v1_interface, 1));
    } else if (std::strcmp(interface, org_kde_kwin_idle_interface.name) == 0) {
      idle.kdeIdle_ = static_cast<org_kde_kwin_idle*>(
          wl_registry_bind(registry, name, &org_kde_kwin_idle_interface, 1));
    } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !idle.seat_) {
      idle.seat_ = static_cast<wl_seat*>(
          wl_registry_bind(registry, name, &wl_seat_interface, std::min(version, 1u)));
    }
  }
  static void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
  static void OnExtIdled(void* data, ext_idle_notification_v1*) {
    static_cast<ProtocolIdle*>(data)->Idled();
  }
  static void OnExtResumed(void* data, ext_idle_notification_v1*) {
    static_cast<ProtocolIdle*>(data)->Resumed();
  }
  static void OnKdeIdle(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<ProtocolIdle*>(data)->Idled();
  }
  static void OnKdeResumed(void* data, org_kde_kwin_idle_timeout*) {
    static_cast<ProtocolIdle*>(data)->Resumed();
  }

  wl_display* display_ = nullptr;
  wl_registry* registry_ = nullptr;
  wl_seat* seat_ = nullptr;
  ext_idle_notifier_v1* extNotifier_ = nullptr;
  org_kde_kwin_idle* kdeIdle_ = nullptr;
  ext_idle_notification_v1* extNotification_ = nullptr;
  org_kde_kwin_idle_timeout* kdeTimeout_ = nullptr;
  bool idle_ = false;
  bool waitingForActivity_ = false;
};

}  // namespace

// The caller gets the first source that opens.
std::unique_ptr<IdleSource> OpenWaylandIdle(std::string& whyNot) {
  auto protocol = std::make_unique<ProtocolIdle>();
  std::string noProtocol;
  if (protocol->Open(noProtocol)) return protocol;
  // Without a display name this is no Wayland session, so GNOME's monitor is not tried and the
  // first reason stands alone.
  if (!std::getenv("WAYLAND_DISPLAY") || !*std::getenv("WAYLAND_DISPLAY")) {
    whyNot = noProtocol;
    return nullptr;
  }
  std::string noMonitor;
  if (std::unique_ptr<IdleSource> mutter = wayland::OpenMutterIdle(noMonitor)) return mutter;
  // Both reasons are given, since either way of asking would have been enough.
  whyNot = noProtocol + ", and " + noMonitor;
  return nullptr;
}

}  // namespace platform::portable
