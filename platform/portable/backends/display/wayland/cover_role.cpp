/*
 * Gives the cover's surface its role and turns the configure and close events of either protocol
 * into RoleConfigured and RoleClosed. The constructors only send requests; the caller must then
 * commit the surface without a buffer, and the compositor answers with a configure, whose serial
 * comes back through AckConfigure before a buffer is attached. A role keeps references to the
 * surface's owner and hands its own address to the listeners, so the owner must outlive it, and
 * the role must go before the wl_surface does.
 */
#include "platform/portable/backends/display/wayland/cover_role.h"

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1.h"
#include "xdg-shell.h"

namespace platform::portable::wayland {
namespace {

class LayerRole final : public CoverRole {
 public:
  LayerRole(Globals& globals, wl_surface* surface, const Output& output, bool takesKeyboard,
            CoverRoleEvents& events)
      : events_(events) {
    static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
    layer_ = zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, surface, output.output,
                                                   ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "tessary");
    zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
    // No size is ever requested, which leaves it at 0 x 0, the compositor's to decide. The
    // protocol allows that only with opposite edges anchored, so dropping one of the four would be
    // a protocol error.
    zwlr_layer_surface_v1_set_anchor(
        layer_, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                    ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
    zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
    // Two exclusive overlays take the keyboard from each other: only one cover asks for it.
    zwlr_layer_surface_v1_set_keyboard_interactivity(
        layer_, takesKeyboard ? ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE
                              : ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_NONE);
  }
  ~LayerRole() override { zwlr_layer_surface_v1_destroy(layer_); }
  void AckConfigure(std::uint32_t serial) override {
    zwlr_layer_surface_v1_ack_configure(layer_, serial);
  }

 private:
  static void OnConfigure(void* data, zwlr_layer_surface_v1*, std::uint32_t serial,
                          std::uint32_t width, std::uint32_t height) {
    // Passed on as it comes; a 0 here means the client may choose, and Cover puts the output's own
    // size in its place.
    static_cast<LayerRole*>(data)->events_.RoleConfigured(serial, width, height);
  }
  static void OnClosed(void* data, zwlr_layer_surface_v1*) {
    static_cast<LayerRole*>(data)->events_.RoleClosed();
  }

  CoverRoleEvents& events_;
  zwlr_layer_surface_v1* layer_ = nullptr;
};

// Two protocol objects stand for one role: the size arrives on the xdg_toplevel, the serial on the
// xdg_surface, and width_ and height_ carry the size from the one event to the other.
class ToplevelRole final : public CoverRole {
 public:
  ToplevelRole(Globals& globals, wl_surface* surface, const Output& output, CoverRoleEvents& events)
      : events_(events) {
    static const xdg_surface_listener surfaceListener = {OnSurfaceConfigure};
    static const xdg_toplevel_listener toplevelListener = {OnToplevelConfigure, OnClose, OnBounds,
                                                           OnCapabilities};
    xdgSurface_ = xdg_wm_base_get_xdg_surface(globals.wmBase, surface);
    xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
    toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
    xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
    xdg_toplevel_set_title(toplevel_, "Screen Tessary");
    xdg_toplevel_set_app_id(toplevel_, "tessary");
    // Asked for before the first commit, so that the first configure can already carry the
    // fullscreen size.
    xdg_toplevel_set_fullscreen(toplevel_, output.output);
  }
  ~ToplevelRole() override {
    // The protocol wants the toplevel destroyed before its xdg_surface; the other way round is a
    // protocol error.
    xdg_toplevel_destroy(toplevel_);
    xdg_surface_destroy(xdgSurface_);
  }
  void AckConfigure(std::uint32_t serial) override {
    xdg_surface_ack_configure(xdgSurface_, serial);
  }

 private:
  static void OnToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width,
                                  std::int32_t height, wl_array*) {
    auto& role = *static_cast<ToplevelRole*>(data);
    // The event's sizes are signed: without the clamp a -1 would turn into 4294967295. A 0 leaves
    // the size to the client, as with the layer surface.
    role.width_ = std::uint32_t(width > 0 ? width : 0);
    role.height_ = std::uint32_t(height > 0 ? height : 0);
  }
  // The toplevel's state comes first; the surface's configure closes the batch.
  static void OnSurfaceConfigure(void* data, xdg_surface*, std::uint32_t serial) {
    // A toplevel configure of 1920 x 1080 followed by a surface configure with serial 7 becomes
    // RoleConfigured(7, 1920, 1080).
    auto& role = *static_cast<ToplevelRole*>(data);
    role.events_.RoleConfigured(serial, role.width_, role.height_);
  }
  // The user asked the window to close (a window list, a shortcut): the run ends as on a key.
  static void OnClose(void* data, xdg_toplevel*) {
    static_cast<ToplevelRole*>(data)->events_.RoleClosed();
  }
  // Nothing to do for these two, but the listener needs them: libwayland aborts when an event
  // arrives for a null entry.
  static void OnBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
  static void OnCapabilities(void*, xdg_toplevel*, wl_array*) {}

  CoverRoleEvents& events_;
  xdg_surface* xdgSurface_ = nullptr;
  xdg_toplevel* toplevel_ = nullptr;
  std::uint32_t width_ = 0;
  std::uint32_t height_ = 0;
};

}  // namespace

std::unique_ptr<CoverRole> MakeCoverRole(Globals& globals, wl_surface* surface,
                                         const Output& output, bool takesKeyboard,
                                         CoverRoleEvents& events) {
  // Without layer-shell globals.wmBase must be bound, since the toplevel is made from it
  // unchecked.
  if (globals.layerShell)
    return std::make_unique<LayerRole>(globals, surface, output, takesKeyboard, events);
  return std::make_unique<ToplevelRole>(globals, surface, output, events);
}

}  // namespace platform::portable::wayland
