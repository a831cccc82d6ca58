// A desktop picture shown pixel for pixel on one output of a Wayland compositor, at any scale:
// a background layer surface whose buffer is the picture at the output's pixels, put on the
// configured size through the viewport. (A wallpaper client draws at a whole scale and leaves
// the compositor to scale it by the fraction, which blends neighbouring pixels.)
//
//   wayland_background OUTPUT PICTURE.ppm
//
// Prints "shown WxH" each time the picture was committed for a configured size of W x H, and
// runs until the compositor closes the surface or the program is ended.
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"
#include "viewporter.h"
#include "wlr-layer-shell-unstable-v1.h"

namespace {

namespace wayland = platform::portable::wayland;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

// An 8-bit binary PPM without comments, as the tests write them.
bool ReadPpm(const char* path, Picture& picture) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int maximum = 0;
  if (!(in >> magic >> picture.width >> picture.height >> maximum) || magic != "P6" ||
      maximum != 255 || picture.width <= 0 || picture.height <= 0)
    return false;
  in.get();
  std::vector<unsigned char> rgb(std::size_t(picture.width) * picture.height * 3);
  if (!in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()))) return false;
  picture.pixels.resize(rgb.size() / 3);
  for (std::size_t i = 0; i < picture.pixels.size(); ++i)
    picture.pixels[i] =
        std::uint32_t(rgb[3 * i]) << 16 | std::uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
  return true;
}

struct Background {
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  wl_buffer* buffer = nullptr;
  int width = 0, height = 0;
  bool closed = false;
};

void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                 std::uint32_t width, std::uint32_t height) {
  auto& b = *static_cast<Background*>(data);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  wp_viewport_set_destination(b.viewport, std::int32_t(width), std::int32_t(height));
  wl_surface_attach(b.surface, b.buffer, 0, 0);
  wl_surface_damage_buffer(b.surface, 0, 0, b.width, b.height);
  wl_surface_commit(b.surface);
  wl_display_roundtrip(b.display);
  std::printf("shown %ux%u\n", width, height);
  std::fflush(stdout);
}

void OnClosed(void* data, zwlr_layer_surface_v1*) {
  static_cast<Background*>(data)->closed = true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s OUTPUT PICTURE.ppm\n", argv[0]);
    return 2;
  }
  Picture picture;
  if (!ReadPpm(argv[2], picture)) {
    std::fprintf(stderr, "%s: not a picture\n", argv[2]);
    return 2;
  }
  std::string whyNot;
  std::unique_ptr<wayland::Globals> globals = wayland::Connect(whyNot);
  if (!globals) {
    std::fprintf(stderr, "%s\n", whyNot.c_str());
    return 1;
  }
  wayland::Output* output = globals->Find(argv[1]);
  if (!output || !globals->layerShell || !globals->viewporter || !globals->shm) {
    std::fprintf(stderr, "no output %s, or no layer-shell, viewporter or wl_shm\n", argv[1]);
    return 1;
  }
  wayland::ShmBuffers buffers(globals->shm, picture.width, picture.height, 1);
  if (!buffers.Ok()) return 1;
  for (int y = 0; y < picture.height; ++y)
    std::copy_n(picture.pixels.data() + std::size_t(y) * picture.width, picture.width,
                buffers[0].pixels + std::size_t(y) * (buffers.Stride() / 4));
  Background b;
  b.display = globals->display;
  b.width = picture.width;
  b.height = picture.height;
  b.buffer = buffers[0].buffer;
  b.surface = wl_compositor_create_surface(globals->compositor);
  b.viewport = wp_viewporter_get_viewport(globals->viewporter, b.surface);
  b.layer =
      zwlr_layer_shell_v1_get_layer_surface(globals->layerShell, b.surface, output->output,
                                            ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
  static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
  zwlr_layer_surface_v1_add_listener(b.layer, &listener, &b);
  zwlr_layer_surface_v1_set_anchor(
      b.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(b.layer, -1);
  wl_surface_commit(b.surface);
  while (!b.closed && wl_display_dispatch(globals->display) >= 0) {
  }
  return 0;
}
