/*
 * Connects to the Wayland compositor, binds the globals the saver can use and keeps the list of
 * outputs current from the events that arrive. Connect installs the registry listener; OnGlobal
 * binds what is announced, and the listeners it attaches write straight into the Globals and
 * Output objects, so these must keep their address while the connection lives. MissingForTheSaver
 * judges the bound set together with the capture route. ConnectForTheSaver stores that verdict in
 * process-wide state, which WaylandCompositorLacks reads later.
 */
#include "platform/portable/backends/display/wayland/globals.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ext-image-capture-source-v1.h"
#include "ext-image-copy-capture-v1.h"
#include "fractional-scale-v1.h"
#include "platform/portable/backends/display/wayland/capture_route.h"
#include "platform/portable/backends/display/wayland/portal_screenshot.h"
#include "platform/portable/backends/display/wayland/wayland_display.h"
#include "viewporter.h"
#include "wlr-layer-shell-unstable-v1.h"
#include "wlr-screencopy-unstable-v1.h"
#include "xdg-output-unstable-v1.h"
#include "xdg-shell.h"

namespace platform::portable::wayland {
namespace {

// The versions this client was written for; a compositor offering less is met where it is.
constexpr std::uint32_t kOutputVersion = 4;
constexpr std::uint32_t kSeatVersion = 7;
constexpr std::uint32_t kLayerShellVersion = 4;
constexpr std::uint32_t kScreencopyVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;

// Binds the lower of the two versions, since asking for more than was advertised is a protocol
// error that ends the connection: wl_output offered at 3 and wanted at 4 is bound at 3. T must be
// the type that `interface` describes; the cast does not check it.
template <typename T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface,
        std::uint32_t offered, std::uint32_t wanted) {
  return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

void OnGeometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t widthMm,
                std::int32_t, std::int32_t, const char*, const char*, std::int32_t transform) {
  auto* output = static_cast<Output*>(data);
  output->widthMm = widthMm;
  output->transform = transform;
}
void OnMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
            std::int32_t) {
  // A compositor may also list modes that are not in use. Skipping them keeps the stored size that
  // of the current mode, not of the last one listed.
  if (!(flags & WL_OUTPUT_MODE_CURRENT)) return;
  auto* output = static_cast<Output*>(data);
  output->modeWidth = width;
  output->modeHeight = height;
}
void OnScale(void* data, wl_output*, std::int32_t factor) {
  // Anything below 1 is raised to 1, so the scale stored here cannot be zero or negative.
  static_cast<Output*>(data)->scale = std::max(factor, 1);
}
void OnName(void* data, wl_output*, const char* name) {
  static_cast<Output*>(data)->name = name;
}
// Handlers with nothing to do must still exist: libwayland aborts the program when an event
// arrives whose listener slot is null.
void OnDescription(void*, wl_output*, const char*) {}

void OnLogicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* output = static_cast<Output*>(data);
  output->x = x;
  output->y = y;
}
void OnLogicalSize(void*, zxdg_output_v1*, std::int32_t, std::int32_t) {}
void OnXdgDone(void*, zxdg_output_v1*) {}
void OnXdgName(void* data, zxdg_output_v1*, const char* name) {
  // Before wl_output v4 the name comes only from here.
  auto* output = static_cast<Output*>(data);
  // A name from wl_output wins in either order: OnName overwrites whatever is there, while this
  // fills only an empty one.
  if (output->name.empty()) output->name = name;
}
void OnXdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {OnLogicalPosition, OnLogicalSize, OnXdgDone,
                                                    OnXdgName, OnXdgDescription};

// OnDone receives just the Output as its data, so this is how it reaches the flag in the owning
// Globals. Connect sets it and the destructor of the same object clears it; a second live
// connection would take it over from the first.
Globals* globalsOfOutputs = nullptr;  // one connection a process
std::optional<std::string> lacking;

// The compositor sends done after a group of property events, so a reader woken by outputsChanged
// finds the whole group applied, not half of it.
void OnDone(void* data, wl_output*) {
  static_cast<Output*>(data)->done = true;
  if (globalsOfOutputs) globalsOfOutputs->outputsChanged = true;
}
// The slots follow the protocol's event order, with done third and before scale, not the order in
// which the functions stand above.
const wl_output_listener kOutputListener = {OnGeometry, OnMode, OnDone,
                                            OnScale,    OnName, OnDescription};

// The registry may announce outputs before or after the xdg-output manager, so OnGlobal calls this
// from both branches: for the outputs already listed when the manager appears, and for each new
// output. The first test covers an output that comes too early, the second keeps an output from
// getting two xdg-outputs.
void WatchXdg(Globals& globals, Output& output) {
  if (!globals.xdgOutputManager || output.xdgOutput) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(globals.xdgOutputManager, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

// A compositor that is not answered takes the client for hung.
void OnPing(void*, xdg_wm_base* base, std::uint32_t serial) {
  xdg_wm_base_pong(base, serial);
}
const xdg_wm_base_listener kWmBaseListener = {OnPing};

// Runs once for each announced global, during Connect and again whenever one appears later, such
// as a monitor being plugged in. Interfaces are matched by the text of their name, and one that no
// branch knows is ignored.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version) {
  auto& g = *static_cast<Globals*>(data);
  auto is = [&](const wl_interface& known) { return std::strcmp(interface, known.name) == 0; };
  if (is(wl_compositor_interface)) {
    g.compositor = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, 4);
  } else if (is(wl_shm_interface)) {
    g.shm = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
  } else if (is(wl_seat_interface) && !g.seatName) {
    // Only the name and the capped version are recorded, so the later bind can use seatVersion as
    // it is. Further seats fail the !g.seatName test, where 0 means that none was seen yet.
    g.seatName = name;
    g.seatVersion = std::min(version, kSeatVersion);
  } else if (is(zwlr_layer_shell_v1_interface)) {
    g.layerShell = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface,
                                             version, kLayerShellVersion);
  } else if (is(xdg_wm_base_interface)) {
    g.wmBase = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 1);
    xdg_wm_base_add_listener(g.wmBase, &kWmBaseListener, nullptr);
  } else if (is(zwlr_screencopy_manager_v1_interface)) {
    // The same minimum that Bind takes, so this equals the version really bound: offered 2 gives
    // 2, offered 5 gives 3.
    g.screencopyVersion = std::min(version, kScreencopyVersion);
    g.screencopy = Bind<zwlr_screencopy_manager_v1>(
        registry, name, &zwlr_screencopy_manager_v1_interface, version, kScreencopyVersion);
  } else if (is(ext_image_copy_capture_manager_v1_interface)) {
    g.extCopyCapture = Bind<ext_image_copy_capture_manager_v1>(
        registry, name, &ext_image_copy_capture_manager_v1_interface, version, 1);
  } else if (is(ext_output_image_capture_source_manager_v1_interface)) {
    g.extOutputSources = Bind<ext_output_image_capture_source_manager_v1>(
        registry, name, &ext_output_image_capture_source_manager_v1_interface, version, 1);
  } else if (is(zxdg_output_manager_v1_interface)) {
    g.xdgOutputManager = Bind<zxdg_output_manager_v1>(
        registry, name, &zxdg_output_manager_v1_interface, version, kXdgOutputVersion);
    for (auto& output : g.outputs) WatchXdg(g, *output);
  } else if (is(wp_viewporter_interface)) {
    g.viewporter = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
  } else if (is(wp_fractional_scale_manager_v1_interface)) {
    g.fractionalScale = Bind<wp_fractional_scale_manager_v1>(
        registry, name, &wp_fractional_scale_manager_v1_interface, version, 1);
  } else if (std::strncmp(interface, "org_kde_plasma_", 15) == 0 ||
             std::strncmp(interface, "kde_output_device", 17) == 0) {
    // The lengths 15 and 17 cover exactly the prefixes, so any interface that begins with one of
    // them counts. Nothing is bound here; the presence alone is the information.
    g.kwin = true;  // families no other compositor offers
  } else if (is(wl_output_interface)) {
    auto output = std::make_unique<Output>();
    output->globalName = name;
    output->output = Bind<wl_output>(registry, name, &wl_output_interface, version, kOutputVersion);
    // The listener keeps the raw pointer. It stays valid after the move below, and when the vector
    // grows, because only the unique_ptr moves and not the Output. No event can come in between,
    // since none is dispatched inside this function.
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    WatchXdg(g, *output);
    g.outputs.push_back(std::move(output));
  }
}

// The xdg-output goes first, as it extends the wl_output. The release request exists only from
// wl_output version 3; on an older one just the client's proxy can be destroyed, without telling
// the compositor.
void DestroyOutput(Output& output) {
  if (output.xdgOutput) zxdg_output_v1_destroy(output.xdgOutput);
  if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
    wl_output_release(output.output);
  else
    wl_output_destroy(output.output);
}

// `name` is the registry's number for the global, not the output's name. Only outputs are
// followed, so the removal of anything else returns early. The proxies are destroyed before the
// erase frees the Output they hold as listener data, and the flag tells readers that a pointer
// from Find may be gone.
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name) {
  auto& g = *static_cast<Globals*>(data);
  auto gone = std::ranges::find(g.outputs, name, [](const auto& o) { return o->globalName; });
  if (gone == g.outputs.end()) return;
  DestroyOutput(**gone);
  g.outputs.erase(gone);
  g.outputsChanged = true;
}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

}  // namespace

// Without a display nothing was bound, so there is nothing more to release. Otherwise every proxy
// goes before wl_display_disconnect, which frees the connection they belong to. The null tests
// matter because a compositor may offer any subset, and Connect may give up half-way.
Globals::~Globals() {
  if (globalsOfOutputs == this) globalsOfOutputs = nullptr;
  if (!display) return;
  for (auto& output : outputs) DestroyOutput(*output);
  if (fractionalScale) wp_fractional_scale_manager_v1_destroy(fractionalScale);
  if (viewporter) wp_viewporter_destroy(viewporter);
  if (xdgOutputManager) zxdg_output_manager_v1_destroy(xdgOutputManager);
  if (screencopy) zwlr_screencopy_manager_v1_destroy(screencopy);
  if (extOutputSources) ext_output_image_capture_source_manager_v1_destroy(extOutputSources);
  if (extCopyCapture) ext_image_copy_capture_manager_v1_destroy(extCopyCapture);
  if (layerShell) zwlr_layer_shell_v1_destroy(layerShell);
  if (wmBase) xdg_wm_base_destroy(wmBase);
  if (shm) wl_shm_destroy(shm);
  if (compositor) wl_compositor_destroy(compositor);
  if (registry) wl_registry_destroy(registry);
  wl_display_disconnect(display);
}

// The pointer belongs to `outputs` and is valid until OnGlobalRemove drops that output. Of two
// outputs with the same name the first listed is returned.
Output* Globals::Find(const std::string& name) const {
  for (const auto& output : outputs)
    if (output->name == name) return output.get();
  return nullptr;
}

std::unique_ptr<Globals> Connect(std::string& whyNot) {
  const char* name = std::getenv("WAYLAND_DISPLAY");
  // Tested before connecting because libwayland, given no name, falls back to wayland-0 when the
  // variable is unset, and `name` is needed for the message below.
  if (!name || !*name) {
    whyNot = "WAYLAND_DISPLAY is not set";
    return nullptr;
  }
  auto globals = std::make_unique<Globals>();
  globals->display = wl_display_connect(nullptr);
  if (!globals->display) {
    whyNot = std::string("cannot connect to the Wayland compositor \"") + name + "\"";
    return nullptr;
  }
  globalsOfOutputs = globals.get();
  globals->registry = wl_display_get_registry(globals->display);
  wl_registry_add_listener(globals->registry, &kRegistryListener, globals.get());
  // The globals, then what each output and its xdg-output tell.
  for (int round = 0; round < 2; ++round) {
    // On failure the return drops `globals`, whose destructor releases what was bound so far and
    // disconnects. The second round is needed because the outputs are bound only while the first
    // is being dispatched, so their events come after it.
    if (wl_display_roundtrip(globals->display) < 0) {
      whyNot = "the Wayland compositor closed the connection";
      return nullptr;
    }
  }
  // What was heard while connecting is the starting state, not a change; readers should see the
  // flag only for what happens from here on.
  globals->outputsChanged = false;
  return globals;
}

// Returns the first lack found, in the order cover, capture, basic drawing. A compositor without
// layer-shell passes the first test only with xdg_wm_base and the portal route together; with
// xdg_wm_base and any other route it is still turned down there.
std::string MissingForTheSaver(const Globals& g) {
  const char* works =
      "the saver runs in an X11 session, or on a Wayland compositor with layer-shell and screen "
      "capture such as sway, Hyprland or KDE Plasma's KWin";
  // Where there is no layer-shell a fullscreen window covers the output, and only where the
  // compositor leaves the picture to the desktop portal (GNOME): elsewhere (weston) it could not
  // be kept above the desktop.
  const bool byPortal = ChooseCaptureRoute(g) == CaptureRoute::Portal;
  if (!g.layerShell && !(g.wmBase && byPortal))
    return std::string(
               "this Wayland compositor has no layer-shell (zwlr_layer_shell_v1) to "
               "cover the screen with; ") +
           works;
  if (ChooseCaptureRoute(g) == CaptureRoute::None)
    return std::string(
               "this Wayland compositor offers no screen capture (ext_image_copy_capture_v1 "
               "or zwlr_screencopy_v1) for the saver's picture of the screen, and the desktop "
               "portal no screenshot (" +
               PortalScreenshotProblem() + "); ") +
           works;
  if (!g.compositor || !g.shm)
    return std::string("this Wayland compositor lacks wl_compositor or wl_shm; ") + works;
  return {};
}

std::unique_ptr<Globals> ConnectForTheSaver(std::string& whyNot) {
  // Cleared first, so a connection that fails leaves no verdict from an earlier one: `lacking` is
  // set only when a compositor was reached and found wanting.
  lacking.reset();
  std::unique_ptr<Globals> globals = Connect(whyNot);
  if (!globals) return nullptr;
  if (std::string missing = MissingForTheSaver(*globals); !missing.empty()) {
    lacking = missing;
    whyNot = missing;
    return nullptr;
  }
  return globals;
}

// Replaces any earlier reason. It lasts until ConnectForTheSaver runs again; a plain Connect does
// not clear it.
void CannotHaveTheSaver(const std::string& why) {
  lacking = why;
}

}  // namespace platform::portable::wayland

namespace platform::portable {

// Nothing is returned when no compositor has been found wanting, which includes the case where
// none could be reached.
std::optional<std::string> WaylandCompositorLacks() {
  return wayland::lacking;
}

}  // namespace platform::portable
