// wl_compositor and its surfaces, the outputs and xdg-output, layer-shell and the seat.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "compositor.h"
#include "wlr-layer-shell-unstable-v1-server.h"
#include "xdg-output-unstable-v1-server.h"

namespace test_compositor {
namespace {

// The pointer was stored by CreateSurface and stays valid until SurfaceGone, which runs as the
// resource is destroyed, deletes the Surface.
Surface* SurfaceOf(wl_resource* resource) {
  return static_cast<Surface*>(wl_resource_get_user_data(resource));
}

// --- wl_region: shapes are accepted and forgotten; nothing is composed.

void RegionDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
void RegionShape(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {
}
// The entries stand in the protocol's request order: destroy, add, subtract. Both shape requests
// share one empty handler because their arguments are the same.
const struct wl_region_interface kRegion = {RegionDestroy, RegionShape, RegionShape};

// --- wl_surface

void SurfaceDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
// Only notes the buffer; SurfaceCommit acts on it. bufferAttached tells an attached null buffer,
// which unmaps the surface, from a commit with no attach at all, which leaves the last content in
// place.
void SurfaceAttach(wl_client*, wl_resource* resource, wl_resource* buffer, std::int32_t x,
                   std::int32_t y) {
  Surface& s = *SurfaceOf(resource);
  if (x != 0 || y != 0) TheServer().Violation("wl_surface.attach with an offset on a cover");
  s.pendingBuffer = buffer;
  s.bufferAttached = true;
}
// Damage has no bearing here, because CopyFrame takes the whole buffer at each commit that brings
// one.
void SurfaceDamage(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                   std::int32_t) {}
// Queues the callback for SurfaceCommit to answer. It needs no implementation, as wl_callback has
// no requests.
void SurfaceFrame(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* callback = wl_resource_create(client, &wl_callback_interface, 1, id);
  SurfaceOf(resource)->frameCallbacks.push_back(callback);
}
void SurfaceRegion(wl_client*, wl_resource*, wl_resource*) {}
void SurfaceTransform(wl_client*, wl_resource*, std::int32_t transform) {
  if (transform != WL_OUTPUT_TRANSFORM_NORMAL)
    TheServer().Violation("a buffer transform on a cover, whose buffers are drawn as shown");
}
// A scale below 1 is a protocol error. A valid one waits in pendingScale until the next commit, so
// it takes effect together with the buffer drawn for it.
void SurfaceScale(wl_client*, wl_resource* resource, std::int32_t scale) {
  if (scale < 1) {
    wl_resource_post_error(resource, WL_SURFACE_ERROR_INVALID_SCALE, "scale %d", scale);
    TheServer().Violation("wl_surface.set_buffer_scale " + std::to_string(scale));
    return;
  }
  SurfaceOf(resource)->pendingScale = scale;
}

// Copies the client's pixels into s.frame, so that the buffer can be released at once and the
// frame still be looked at later. An unexpected format leaves the previous frame as it was.
void CopyFrame(Surface& s, wl_shm_buffer* shm) {
  const std::uint32_t format = wl_shm_buffer_get_format(shm);
  if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888) {
    TheServer().Violation("a cover's buffer is not XRGB8888 or ARGB8888");
    return;
  }
  const std::int32_t w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
  // The stride is in bytes and may be larger than w * 4, so rows are found by stride in the
  // buffer, while the copy is packed. In a frame 2 wide, pixel (1, 1) lands at index 1 * 2 + 1 =
  // 3.
  const std::int32_t stride = wl_shm_buffer_get_stride(shm);
  s.frame.width = w;
  s.frame.height = h;
  s.frame.pixels.resize(std::size_t(w) * std::size_t(h));
  // The client owns this memory and could shrink its file during the copy. Between begin and end
  // libwayland catches the resulting bus error, which would otherwise end the compositor.
  wl_shm_buffer_begin_access(shm);
  const auto* bytes = static_cast<const unsigned char*>(wl_shm_buffer_get_data(shm));
  // The mask drops the top byte, which is alpha in one format and undefined in the other, so equal
  // colours compare equal whichever format the client chose.
  for (std::int32_t y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + std::size_t(y) * stride);
    for (std::int32_t x = 0; x < w; ++x)
      s.frame.pixels[std::size_t(y) * std::size_t(w) + std::size_t(x)] = row[x] & 0xFFFFFFu;
  }
  wl_shm_buffer_end_access(shm);
}

// Answers the first commit of a layer surface. It reads the surface's output, which
// GetLayerSurface has set by then.
void SendConfigure(LayerSurface& layer) {
  Server& server = TheServer();
  const std::uint32_t serial = server.NextSerial();
  // Kept so that LayerAck can tell a serial sent to this layer surface from an invented one.
  layer.sentSerials.insert(serial);
  // Anchored to all four edges: the output's size in its units (scale 1 here).
  const Picture& shown = layer.surface->output->picture;
  zwlr_layer_surface_v1_send_configure(layer.resource, serial, std::uint32_t(shown.width),
                                       std::uint32_t(shown.height));
  // From now on SurfaceCommit takes the buffer path for this surface instead of sending another
  // configure.
  layer.configured = true;
}

// Applies the pending state. A layer surface goes through three stages: a first commit without a
// buffer, answered by a configure; the client's acknowledgement; then commits with buffers, the
// first of which maps it. A violation returns at once, so the rest of that commit, frame callbacks
// included, is not carried out.
void SurfaceCommit(wl_client*, wl_resource* resource) {
  Server& server = TheServer();
  Surface& s = *SurfaceOf(resource);
  s.scale = s.pendingScale;
  // The size is not known to the client before the configure, so a buffer here could not have been
  // drawn for it. Frame callbacks requested so far stay queued for a later commit.
  if (s.layer && !s.layer->configured) {
    if (s.bufferAttached && s.pendingBuffer)
      return server.Violation("a buffer on the layer surface's first commit");
    SendConfigure(*s.layer);
    return;
  }
  // Without a new attach the content and the mapping stay as they are, and only the frame
  // callbacks are answered.
  if (s.bufferAttached) {
    s.bufferAttached = false;
    if (s.pendingBuffer) {
      if (s.layer && !s.layer->acked)
        return server.Violation("a buffer committed before any configure was acknowledged");
      // Yields null for a buffer of another kind, such as one from the GPU, whose pixels could not
      // be read here.
      wl_shm_buffer* shm = wl_shm_buffer_get(s.pendingBuffer);
      if (!shm) return server.Violation("a cover's buffer is not a wl_shm buffer");
      const std::int32_t w = wl_shm_buffer_get_width(shm), h = wl_shm_buffer_get_height(shm);
      // The surface is to fill the configured size exactly.
      if (s.layer) {
        // The buffer is in pixels and the output in units: on an output of 1920x1080 a surface of
        // scale 2 needs a buffer of 3840x2160.
        const Picture& shown = s.output->picture;
        if (w != shown.width * s.scale || h != shown.height * s.scale)
          return server.Violation("a cover's buffer of " + std::to_string(w) + "x" +
                                  std::to_string(h) + " at scale " + std::to_string(s.scale) +
                                  " on an output of " + std::to_string(shown.width) + "x" +
                                  std::to_string(shown.height));
      }
      // The copy has to come before the release, since the client may draw into the buffer again
      // as soon as it is released.
      CopyFrame(s, shm);
      wl_buffer_send_release(s.pendingBuffer);
      s.pendingBuffer = nullptr;
      // Counts the buffers taken. GetLayerSurface refuses a surface whose count is not zero.
      ++s.commits;
      // Only the first buffer after being unmapped maps the surface and may move the focus; later
      // frames just replace the picture. A surface without a layer role is copied but not mapped.
      if (!s.mapped && s.layer) {
        const bool exclusive =
            s.layer->keyboard == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE;
        // The surface itself is not mapped yet, so it cannot be found as its own rival.
        for (const Surface* other : server.surfaces)
          if (exclusive && other->mapped && other->layer &&
              other->layer->keyboard == ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE)
            return server.Violation("two covers ask for the keyboard exclusively");
        s.mapped = true;
        // Zero is no interactivity. Both the exclusive and the on-demand kind take the focus as
        // soon as the cover is mapped.
        if (s.layer->keyboard) server.Focus(&s);
      }
    } else {
      // A null buffer takes the surface off the screen. The layer role and its acknowledged
      // configure remain, so another buffer can map it again.
      s.mapped = false;
      server.Unfocus(&s);
    }
  }
  // There is no display refresh to wait for, so a client that paces itself by frame callbacks may
  // draw again right after its commit. A callback fires once, hence it is destroyed after done.
  for (wl_resource* callback : s.frameCallbacks) {
    wl_callback_send_done(callback, NowMs());
    wl_resource_destroy(callback);
  }
  s.frameCallbacks.clear();
}
void SurfaceDamageBuffer(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t) {}
// Version 5's offset: wl_compositor is offered at version 4, so it never comes.
void SurfaceOffset(wl_client*, wl_resource*, std::int32_t, std::int32_t) {}
// The order is that of the protocol's requests. SurfaceRegion stands twice, for the opaque region
// and for the input region, both of which are ignored.
const struct wl_surface_interface kSurface = {SurfaceDestroy,      SurfaceAttach,    SurfaceDamage,
                                              SurfaceFrame,        SurfaceRegion,    SurfaceRegion,
                                              SurfaceCommit,       SurfaceTransform, SurfaceScale,
                                              SurfaceDamageBuffer, SurfaceOffset};

// Runs whether the client destroys the surface or disconnects. The focus goes first, because
// Unfocus still needs the Surface and its resource to find the client to tell.
void SurfaceGone(wl_resource* resource) {
  Surface* s = SurfaceOf(resource);
  Server& server = TheServer();
  server.Unfocus(s);
  for (wl_resource* callback : s->frameCallbacks) wl_resource_destroy(callback);
  // On a disconnect the surface may go before its layer surface. LayerGone then finds null here
  // instead of a deleted Surface.
  if (s->layer) s->layer->surface = nullptr;
  // Shown and the check for a second exclusive cover walk this set and read through its pointers,
  // so the entry has to leave before the delete.
  server.surfaces.erase(s);
  delete s;
}

// The Surface belongs to its resource: it is deleted by SurfaceGone and nowhere else here. The new
// resource takes the version the client bound wl_compositor with.
void CreateSurface(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* created =
      wl_resource_create(client, &wl_surface_interface, wl_resource_get_version(resource), id);
  auto* s = new Surface;
  s->resource = created;
  TheServer().surfaces.insert(s);
  wl_resource_set_implementation(created, &kSurface, s, SurfaceGone);
}
void CreateRegion(wl_client* client, wl_resource*, std::uint32_t id) {
  wl_resource* created = wl_resource_create(client, &wl_region_interface, 1, id);
  wl_resource_set_implementation(created, &kRegion, nullptr, nullptr);
}
const struct wl_compositor_interface kCompositor = {CreateSurface, CreateRegion};

void BindCompositor(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_compositor_interface, int(version), id);
  wl_resource_set_implementation(r, &kCompositor, nullptr, nullptr);
}

// --- the outputs, and xdg-output for their places

Output* OutputOf(wl_resource* resource) {
  return static_cast<Output*>(wl_resource_get_user_data(resource));
}
void OutputRelease(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
const struct wl_output_interface kOutput = {OutputRelease};

// Describes one output to a client that binds it. The Output itself is the global's data and
// becomes the resource's user data, from which OutputOf finds it when the client names the output
// in another request.
void BindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
  auto* output = static_cast<Output*>(data);
  wl_resource* r = wl_resource_create(client, &wl_output_interface, int(version), id);
  wl_resource_set_implementation(r, &kOutput, output, nullptr);
  // The mode is in the hardware's pixels: the shown picture turned by the transform.
  const bool turned = output->transform % 2 != 0;
  // Odd transforms are the quarter turns. A picture shown as 1080x1920 with a turn of 90 degrees
  // is announced as a mode of 1920x1080, and its width as 1920 * 254 / 960 = 508 millimetres.
  const std::int32_t w = turned ? output->picture.height : output->picture.width;
  const std::int32_t h = turned ? output->picture.width : output->picture.height;
  // 96 dots to the inch.
  wl_output_send_geometry(r, output->x, 0, w * 254 / 960, h * 254 / 960, WL_OUTPUT_SUBPIXEL_UNKNOWN,
                          "Tessary", "test output", output->transform);
  // The refresh rate is in thousandths of a hertz, so this is 60 Hz.
  wl_output_send_mode(r, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, w, h, 60000);
  // An event may be sent only to a client whose bound version knows it. The done event tells the
  // client that the description is complete, so it has to stay last.
  if (version >= WL_OUTPUT_SCALE_SINCE_VERSION) wl_output_send_scale(r, 1);
  if (version >= WL_OUTPUT_NAME_SINCE_VERSION) {
    wl_output_send_name(r, output->name.c_str());
    wl_output_send_description(r, "an output of the test compositor");
  }
  if (version >= WL_OUTPUT_DONE_SINCE_VERSION) wl_output_send_done(r);
}

void XdgOutputDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
const struct zxdg_output_v1_interface kXdgOutput = {XdgOutputDestroy};

// Gives the output's place and size as the desktop sees them. The size is that of the shown
// picture, already turned, unlike the mode sent by BindOutput, which is in the order of the
// hardware.
void GetXdgOutput(wl_client* client, wl_resource* resource, std::uint32_t id,
                  wl_resource* outputResource) {
  const int version = wl_resource_get_version(resource);
  wl_resource* r = wl_resource_create(client, &zxdg_output_v1_interface, version, id);
  wl_resource_set_implementation(r, &kXdgOutput, nullptr, nullptr);
  const Output& output = *OutputOf(outputResource);
  // The outputs stand side by side in one row, so y is zero here as in BindOutput's geometry.
  zxdg_output_v1_send_logical_position(r, output.x, 0);
  zxdg_output_v1_send_logical_size(r, output.picture.width, output.picture.height);
  if (version >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
    zxdg_output_v1_send_name(r, output.name.c_str());
    zxdg_output_v1_send_description(r, "an output of the test compositor");
  }
  // From version 3 on, wl_output's done ends the batch.
  if (version >= 3 && wl_resource_get_version(outputResource) >= WL_OUTPUT_DONE_SINCE_VERSION)
    wl_output_send_done(outputResource);
  else
    zxdg_output_v1_send_done(r);
}
void XdgManagerDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
const struct zxdg_output_manager_v1_interface kXdgOutputManager = {XdgManagerDestroy, GetXdgOutput};
void BindXdgOutputManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r = wl_resource_create(client, &zxdg_output_manager_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kXdgOutputManager, nullptr, nullptr);
}

// --- layer-shell

LayerSurface* LayerOf(wl_resource* resource) {
  return static_cast<LayerSurface*>(wl_resource_get_user_data(resource));
}
// The requested size is ignored; SendConfigure answers with the size of the output.
void LayerSetSize(wl_client*, wl_resource*, std::uint32_t, std::uint32_t) {}
// The anchor is a set of four edge bits, 1, 2, 4 and 8, so 15 is all edges and 16 is the first
// invalid value. A valid anchor is not stored: SendConfigure goes by an anchor to all edges.
void LayerSetAnchor(wl_client*, wl_resource* resource, std::uint32_t anchor) {
  if (anchor > 15) {
    wl_resource_post_error(resource, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_ANCHOR, "anchor %u",
                           anchor);
    TheServer().Violation("an invalid layer surface anchor");
  }
}
void LayerSetZone(wl_client*, wl_resource*, std::int32_t) {}
void LayerSetMargin(wl_client*, wl_resource*, std::int32_t, std::int32_t, std::int32_t,
                    std::int32_t) {}
// The valid values are 0 for none, 1 for exclusive and 2 for on demand. The value is stored at
// once rather than at the next commit, and SurfaceCommit reads it when the surface is mapped.
void LayerSetKeyboard(wl_client*, wl_resource* resource, std::uint32_t interactivity) {
  if (interactivity > 2) {
    wl_resource_post_error(resource, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_KEYBOARD_INTERACTIVITY,
                           "keyboard interactivity %u", interactivity);
    TheServer().Violation("an invalid keyboard interactivity");
    return;
  }
  LayerOf(resource)->keyboard = interactivity;
}
void LayerGetPopup(wl_client*, wl_resource*, wl_resource*) {
  TheServer().Violation("a popup on a cover");
}
// Accepts a serial that SendConfigure sent to this same layer surface. Serials stay in the set, so
// acknowledging one twice is no error.
void LayerAck(wl_client*, wl_resource* resource, std::uint32_t serial) {
  LayerSurface& layer = *LayerOf(resource);
  if (!layer.sentSerials.count(serial)) {
    wl_resource_post_error(resource, ZWLR_LAYER_SURFACE_V1_ERROR_INVALID_SURFACE_STATE,
                           "ack of serial %u never sent", serial);
    TheServer().Violation("ack_configure of a serial never sent");
    return;
  }
  // SurfaceCommit takes no buffer for a layer surface before this is set.
  layer.acked = true;
}
void LayerDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
void LayerSetLayer(wl_client*, wl_resource*, std::uint32_t) {}
const struct zwlr_layer_surface_v1_interface kLayerSurface = {
    LayerSetSize,  LayerSetAnchor, LayerSetZone, LayerSetMargin, LayerSetKeyboard,
    LayerGetPopup, LayerAck,       LayerDestroy, LayerSetLayer};

// Runs when the layer surface is destroyed or its client goes. If the wl_surface went first,
// SurfaceGone has cleared the pointer and just the LayerSurface is left to delete.
void LayerGone(wl_resource* resource) {
  LayerSurface* layer = LayerOf(resource);
  if (Surface* s = layer->surface) {
    // The wl_surface may live on without its role, so it must not keep a pointer to the
    // LayerSurface deleted below. Without a role it no longer counts as shown.
    s->layer = nullptr;
    s->mapped = false;
    TheServer().Unfocus(s);
  }
  delete layer;
}

// Gives a surface the role of a cover on the named output. The refusals come before anything is
// created, so a refused request leaves the surface unchanged.
void GetLayerSurface(wl_client* client, wl_resource* resource, std::uint32_t id,
                     wl_resource* surface, wl_resource* output, std::uint32_t layer, const char*) {
  Server& server = TheServer();
  if (!output) return server.Violation("a layer surface for no output: each cover names its own");
  if (layer != ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY)
    return server.Violation("a cover below the overlay layer");
  Surface* s = SurfaceOf(surface);
  // A surface can take the role once, and only while it has had no content. Either a present layer
  // or an earlier buffer rules it out.
  if (s->layer || s->commits) {
    wl_resource_post_error(resource, ZWLR_LAYER_SHELL_V1_ERROR_ALREADY_CONSTRUCTED,
                           "surface has a role");
    return server.Violation("a layer surface for a surface with a role or a buffer");
  }
  wl_resource* created = wl_resource_create(client, &zwlr_layer_surface_v1_interface,
                                            wl_resource_get_version(resource), id);
  auto* l = new LayerSurface;
  l->resource = created;
  // The two objects point at each other, and whichever is destroyed first clears the other's
  // pointer, in LayerGone or SurfaceGone.
  l->surface = s;
  s->layer = l;
  // Set before the client can commit with its new role, as SendConfigure and the size check read
  // the output without testing it for null.
  s->output = OutputOf(output);
  wl_resource_set_implementation(created, &kLayerSurface, l, LayerGone);
}
void LayerShellDestroy(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
const struct zwlr_layer_shell_v1_interface kLayerShell = {GetLayerSurface, LayerShellDestroy};

void BindLayerShell(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r = wl_resource_create(client, &zwlr_layer_shell_v1_interface, int(version), id);
  wl_resource_set_implementation(r, &kLayerShell, nullptr, nullptr);
}

// --- the seat: a keyboard with the default xkb keymap, and a pointer.

void Forget(std::vector<wl_resource*>& list, wl_resource* resource) {
  // std::remove only moves the kept entries to the front; erase then cuts off what is left behind
  // them. A resource that is not in the list changes nothing.
  list.erase(std::remove(list.begin(), list.end(), resource), list.end());
}
// Takes the dying keyboard off the list, since Focus and Unfocus send events to every entry of
// their client.
void KeyboardGone(wl_resource* resource) {
  Forget(TheServer().keyboards, resource);
}
void PointerGone(wl_resource* resource) {
  Forget(TheServer().pointers, resource);
}
// Serves the keyboard, the pointer and the seat, whose release requests have the same form.
void Release(wl_client*, wl_resource* resource) {
  wl_resource_destroy(resource);
}
const struct wl_keyboard_interface kKeyboard = {Release};
void SetCursor(wl_client*, wl_resource*, std::uint32_t, wl_resource*, std::int32_t, std::int32_t) {}
const struct wl_pointer_interface kPointer = {SetCursor, Release};

// Hands the keymap over as a file descriptor of an anonymous memory file, as the protocol wants
// it. A short write counts as a failure, because the client would be told a size that the file
// does not have.
void SendKeymap(wl_resource* keyboard) {
  const std::string& text = TheServer().keymap;
  int fd = memfd_create("test-compositor-keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()))
    return TheServer().Violation("(the compositor) no memory for the keymap");
  wl_keyboard_send_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                          std::uint32_t(text.size()));
  // libwayland duplicates the descriptor when it queues the event, so this copy can be closed at
  // once.
  close(fd);
  // A rate of zero turns key repeat off in the client, so a held key gives one press however long
  // a test takes.
  if (wl_resource_get_version(keyboard) >= WL_KEYBOARD_REPEAT_INFO_SINCE_VERSION)
    wl_keyboard_send_repeat_info(keyboard, 0, 0);
}

void GetPointer(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &wl_pointer_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(r, &kPointer, nullptr, PointerGone);
  TheServer().pointers.push_back(r);
}
// The keymap goes out before any enter event, so that the client can interpret the keys that may
// follow it.
void GetKeyboard(wl_client* client, wl_resource* resource, std::uint32_t id) {
  wl_resource* r =
      wl_resource_create(client, &wl_keyboard_interface, wl_resource_get_version(resource), id);
  wl_resource_set_implementation(r, &kKeyboard, nullptr, KeyboardGone);
  Server& server = TheServer();
  server.keyboards.push_back(r);
  SendKeymap(r);
  // A keyboard asked for after its client's cover took the focus is on that cover too.
  if (server.keyboardFocus && wl_resource_get_client(server.keyboardFocus->resource) == client) {
    // Left empty: no key is held down when the focus arrives.
    wl_array keys;
    wl_array_init(&keys);
    wl_keyboard_send_enter(r, server.NextSerial(), server.keyboardFocus->resource, &keys);
    wl_array_release(&keys);
  }
}
// BindSeat announces no touch capability, so asking for a touch device is a protocol error.
void GetTouch(wl_client*, wl_resource* resource, std::uint32_t) {
  wl_resource_post_error(resource, WL_SEAT_ERROR_MISSING_CAPABILITY, "no touch");
  TheServer().Violation("wl_seat.get_touch on a seat without touch");
}
const struct wl_seat_interface kSeat = {GetPointer, GetKeyboard, GetTouch, Release};

void BindSeat(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
  wl_resource* r = wl_resource_create(client, &wl_seat_interface, int(version), id);
  wl_resource_set_implementation(r, &kSeat, nullptr, nullptr);
  wl_seat_send_capabilities(r, WL_SEAT_CAPABILITY_KEYBOARD | WL_SEAT_CAPABILITY_POINTER);
  if (version >= WL_SEAT_NAME_SINCE_VERSION) wl_seat_send_name(r, "seat0");
}

// An event may name only objects of the client that receives it, so Focus and Unfocus pass over
// the devices of other clients.
bool SameClient(wl_resource* a, wl_resource* b) {
  return wl_resource_get_client(a) == wl_resource_get_client(b);
}

}  // namespace

// Moves the keyboard and the pointer to the surface, which must have its output set. Focusing the
// surface that already has the keyboard sends nothing.
void Server::Focus(Surface* surface) {
  if (keyboardFocus == surface) return;
  // The old surface is told to leave before the new one is entered, so a client with covers on
  // several outputs sees one focus at a time.
  if (keyboardFocus) Unfocus(keyboardFocus);
  keyboardFocus = surface;
  wl_array keys;
  wl_array_init(&keys);
  for (wl_resource* k : keyboards) {
    if (!SameClient(k, surface->resource)) continue;
    wl_keyboard_send_enter(k, NextSerial(), surface->resource, &keys);
    // The protocol has the modifiers follow the enter event; none is held or locked.
    wl_keyboard_send_modifiers(k, NextSerial(), 0, 0, 0, 0);
  }
  wl_array_release(&keys);
  // The pointer rests in the middle of the output, and so is over the cover.
  pointerFocus = surface;
  // The cover fills its output, so the output's middle is also the surface's: on 1920x1080 the
  // pointer enters at (960, 540).
  const Picture& shown = surface->output->picture;
  for (wl_resource* p : pointers) {
    if (!SameClient(p, surface->resource)) continue;
    wl_pointer_send_enter(p, NextSerial(), surface->resource, wl_fixed_from_int(shown.width / 2),
                          wl_fixed_from_int(shown.height / 2));
    // From wl_pointer's fifth version on, clients gather pointer events until a frame ends the
    // group, and may hold the enter back without it.
    if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
  }
}

// Does nothing for a surface without focus, so callers need not check first. The keyboard and the
// pointer are tested apart. The surface's resource must still exist, since its client is found
// through it.
void Server::Unfocus(Surface* surface) {
  if (keyboardFocus == surface) {
    for (wl_resource* k : keyboards)
      if (SameClient(k, surface->resource))
        wl_keyboard_send_leave(k, NextSerial(), surface->resource);
    keyboardFocus = nullptr;
  }
  if (pointerFocus == surface) {
    for (wl_resource* p : pointers)
      if (SameClient(p, surface->resource)) {
        wl_pointer_send_leave(p, NextSerial(), surface->resource);
        if (wl_resource_get_version(p) >= WL_POINTER_FRAME_SINCE_VERSION) wl_pointer_send_frame(p);
      }
    pointerFocus = nullptr;
  }
}

// Returns the mapped cover on this output, or null. Outputs are compared by address, so the
// argument has to be the server's own Output and not a copy.
const Surface* Server::Shown(const Output& output) const {
  for (const Surface* s : surfaces)
    if (s->mapped && s->layer && s->output == &output) return s;
  return nullptr;
}

// Returns null for an unknown name. The pointer leads into the server's list of outputs and is
// what Shown expects.
const Output* Server::FindOutput(const std::string& name) const {
  for (const Output& output : outputs)
    if (output.name == name) return &output;
  return nullptr;
}

Picture Output::Scanned() const {
  if (transform == WL_OUTPUT_TRANSFORM_NORMAL) return picture;
  // Turned 90 degrees: the desktop is turned counter-clockwise into the buffer, so the shown
  // pixel (x, y) is scanned out at (y, width - 1 - x).
  Picture scanned{picture.height, picture.width, std::vector<std::uint32_t>(picture.pixels.size())};
  // Traced for a picture 3 wide and 2 high, scanned out 2 wide and 3 high: shown pixel (0, 0) goes
  // to index 2 * 2 + 0 = 4, the start of the last row, and (2, 1) goes to index 0 * 2 + 1 = 1, the
  // end of the first.
  for (std::int32_t y = 0; y < picture.height; ++y)
    for (std::int32_t x = 0; x < picture.width; ++x)
      scanned.pixels[std::size_t(picture.width - 1 - x) * std::size_t(scanned.width) +
                     std::size_t(y)] =
          picture.pixels[std::size_t(y) * std::size_t(picture.width) + std::size_t(x)];
  return scanned;
}

// The number given with each global is the highest version a client may bind, and so the upper
// limit for the version checks in the bind functions.
void AddSurfaceGlobals(Server& server) {
  wl_global_create(server.display, &wl_compositor_interface, 4, nullptr, BindCompositor);
  // Each global keeps the address of its Output, so the list must be complete before this call and
  // must not move its elements while clients can bind.
  for (Output& output : server.outputs)
    wl_global_create(server.display, &wl_output_interface, 4, &output, BindOutput);
  wl_global_create(server.display, &zxdg_output_manager_v1_interface, 3, nullptr,
                   BindXdgOutputManager);
  wl_global_create(server.display, &zwlr_layer_shell_v1_interface, 4, nullptr, BindLayerShell);
  wl_global_create(server.display, &wl_seat_interface, 7, nullptr, BindSeat);
}

}  // namespace test_compositor
