#include "platform/portable/backends/display/wayland/monitors.h"

#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "platform/portable/backends/display/wayland/saver_lock.h"

#include "platform/portable/backends/display/wayland/capture_route.h"

namespace platform::portable::wayland {

std::vector<Monitor> MonitorsOf(const Globals& globals) {
  std::vector<Monitor> monitors;
  for (const auto& output : globals.outputs) {
    if (!output->done || output->Width() <= 0 || output->Height() <= 0) continue;
    Monitor monitor{output->name, {output->x, output->y, output->Width(), output->Height()}, false};
    if (std::ranges::any_of(monitors, [&](const Monitor& m) { return m.area == monitor.area; }))
      continue;
    monitors.push_back(monitor);
  }
  if (!monitors.empty()) monitors.front().primary = true;
  return monitors;
}

namespace {

class WaylandMonitors final : public MonitorSource {
 public:
  explicit WaylandMonitors(std::unique_ptr<Globals> globals) : globals_(std::move(globals)) {}
  ~WaylandMonitors() override {
    if (lock_ >= 0) close(lock_);
  }

  bool ClaimSaver() override {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!runtime || !*runtime) return true;
    const std::string socket =
        CompositorSocketPath(wl_display_get_fd(globals_->display), runtime, display ? display : "");
    return ClaimSaverLock(runtime, socket, lock_, refusal_) != LockClaim::HeldByAnother &&
           refusal_.empty();
  }

  std::optional<std::string> ClaimRefusal() const override {
    if (refusal_.empty()) return std::nullopt;
    return refusal_;
  }

  std::vector<Monitor> Monitors() override {
    std::vector<Monitor> monitors = MonitorsOf(*globals_);
    // Never none: a compositor between outputs still has its screen.
    if (monitors.empty()) monitors.push_back({"screen", {0, 0, 0, 0}, true});
    return monitors;
  }

  // Each output is composed and captured on its own, and a cover is on one output alone.
  bool MonitorsShareOnePicture() const override { return false; }

  int ChangeDescriptor() override {
    wl_display_flush(globals_->display);
    return wl_display_get_fd(globals_->display);
  }

  bool TakeChanges() override {
    wl_display* display = globals_->display;
    while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
    wl_display_flush(display);
    pollfd ready{wl_display_get_fd(display), POLLIN, 0};
    if (poll(&ready, 1, 0) > 0)
      wl_display_read_events(display);
    else
      wl_display_cancel_read(display);
    // A compositor gone ends the children by itself.
    wl_display_dispatch_pending(display);
    // A new output is bound while its events are handled: the compositor must see the bind
    // before the supervisor sleeps on the connection again.
    wl_display_flush(display);
    bool changed = globals_->outputsChanged;
    globals_->outputsChanged = false;
    return changed;
  }

 private:
  std::unique_ptr<Globals> globals_;
  int lock_ = -1;
  std::string refusal_;
};

}  // namespace
}  // namespace platform::portable::wayland

namespace platform::portable {

std::unique_ptr<MonitorSource> OpenWaylandMonitors(std::string& whyNot) {
  std::unique_ptr<wayland::Globals> globals = wayland::ConnectForTheSaver(whyNot);
  if (!globals) return nullptr;
  // Asked here, so that a refusal is told once rather than by every output's saver.
  if (std::optional<std::string> refusal = wayland::CaptureRefusal(*globals)) {
    wayland::CannotHaveTheSaver(*refusal);
    whyNot = *refusal;
    return nullptr;
  }
  return std::make_unique<wayland::WaylandMonitors>(std::move(globals));
}

}  // namespace platform::portable
