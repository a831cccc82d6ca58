// The connection to the compositor and what it offers: the globals the saver binds and the
// outputs with what wl_output and xdg-output tell of them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_shm;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;
struct xdg_wm_base;
struct ext_image_copy_capture_manager_v1;
struct ext_output_image_capture_source_manager_v1;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;

namespace platform::portable::wayland {

struct Output {
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::uint32_t globalName = 0;
  std::string name;
  std::int32_t scale = 1;
  std::int32_t transform = 0;  // wl_output's transform
  std::int32_t modeWidth = 0;  // the current mode: pixels as the hardware scans them out
  std::int32_t modeHeight = 0;
  std::int32_t widthMm = 0;
  std::int32_t x = 0;  // logical position in the desktop, from xdg-output
  std::int32_t y = 0;
  bool done = false;  // told everything at least once
  // Pixels as the user sees them: the mode turned by the transform.
  std::int32_t Width() const { return transform % 2 ? modeHeight : modeWidth; }
  std::int32_t Height() const { return transform % 2 ? modeWidth : modeHeight; }
};

struct Globals {
  Globals() = default;
  ~Globals();
  Globals(const Globals&) = delete;
  Globals& operator=(const Globals&) = delete;

  wl_display* display = nullptr;
  wl_registry* registry = nullptr;
  wl_compositor* compositor = nullptr;
  wl_shm* shm = nullptr;
  // The first seat, bound by whoever listens to it: its first events come right after the bind.
  std::uint32_t seatName = 0;
  std::uint32_t seatVersion = 0;
  zwlr_layer_shell_v1* layerShell = nullptr;
  xdg_wm_base* wmBase = nullptr;  // for a fullscreen cover where there is no layer-shell
  zwlr_screencopy_manager_v1* screencopy = nullptr;
  bool kwin = false;  // KDE's own globals: KWin, whose capture is over D-Bus
  std::uint32_t screencopyVersion = 0;
  // The standard capture, used only with both halves: sessions, and sources of outputs.
  ext_image_copy_capture_manager_v1* extCopyCapture = nullptr;
  ext_output_image_capture_source_manager_v1* extOutputSources = nullptr;
  bool HasExtCapture() const { return extCopyCapture && extOutputSources; }
  zxdg_output_manager_v1* xdgOutputManager = nullptr;
  wp_viewporter* viewporter = nullptr;
  wp_fractional_scale_manager_v1* fractionalScale = nullptr;
  std::vector<std::unique_ptr<Output>> outputs;  // in the order the compositor listed them
  bool outputsChanged = false;                   // set on any change; the reader clears it

  Output* Find(const std::string& name) const;
};

// Connects to the compositor $WAYLAND_DISPLAY names and learns its globals and outputs; null
// with the reason when there is none.
std::unique_ptr<Globals> Connect(std::string& whyNot);

// What the saver cannot do without, in one sentence for the user; empty when all is there.
std::string MissingForTheSaver(const Globals& globals);

// Connect, and null with the reason unless the compositor has all the saver needs; what it
// lacks stays for WaylandCompositorLacks() until the next call.
std::unique_ptr<Globals> ConnectForTheSaver(std::string& whyNot);

// The compositor was reached but cannot have the saver (it refused the picture, say): told by
// WaylandCompositorLacks() until the next connection.
void CannotHaveTheSaver(const std::string& why);

}  // namespace platform::portable::wayland
