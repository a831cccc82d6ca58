#include "platform/portable/backends/display/wayland/monitors.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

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

std::string SaverLockPath(const std::string& runtimeDirectory, const std::string& waylandDisplay) {
  // WAYLAND_DISPLAY may be a path of its own.
  std::string name = waylandDisplay;
  std::ranges::replace(name, '/', '_');
  return runtimeDirectory + "/tessary-" + name + ".lock";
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
    if (!runtime || !*runtime || !display || !*display) return true;
    int fd = open(SaverLockPath(runtime, display).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return true;
    // The lock goes with the process, however it ends.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
      bool held = errno == EWOULDBLOCK;
      close(fd);
      return !held;
    }
    lock_ = fd;
    return true;
  }

  std::vector<Monitor> Monitors() override {
    std::vector<Monitor> monitors = MonitorsOf(*globals_);
    // Never none: a compositor between outputs still has its screen.
    if (monitors.empty()) monitors.push_back({"screen", {0, 0, 0, 0}, true});
    return monitors;
  }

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
