// Desktop pictures for the end-to-end tests on a Wayland compositor: each named output gets a
// background layer surface that shows a picture pixel for pixel at any scale (a buffer of the
// output's pixels put on the configured size through the viewport), or one colour (at a scale
// of 1). Wallpaper
// clients draw at a whole scale and leave the compositor to scale by the fraction, which blends
// neighbouring pixels.
//
//   wayland_background [--delay MS] (-o OUTPUT (-i PICTURE.ppm | -c #RRGGBB) [-m MODE])...
//
// The arguments are a wallpaper client's, so a compositor can start it as its background
// command (sway's swaybg_command); -m is read and ignored. With --delay each configured size is
// drawn that long after the compositor asked for it, as a desktop that takes its time to draw
// itself on an output just plugged in or given a new mode. Outputs named that are not there yet get
// theirs when they come. Prints "shown OUTPUT WxH" for every size drawn, and runs until it is
// ended.
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"
#include "tests/fixtures/ppm_file.h"
#include "viewporter.h"
#include "wlr-layer-shell-unstable-v1.h"

namespace {

namespace wayland = platform::portable::wayland;

struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;  // 0x00RRGGBB
};

bool ReadColour(const char* text, Picture& picture) {
  if (text[0] == '#') ++text;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 16);
  if (std::strlen(text) != 6 || *end) return false;
  picture = {1, 1, {std::uint32_t(value)}};
  return true;
}

struct Background {
  std::string output;
  Picture picture;
  wl_display* display = nullptr;
  wl_surface* surface = nullptr;
  zwlr_layer_surface_v1* layer = nullptr;
  wp_viewport* viewport = nullptr;
  std::unique_ptr<wayland::ShmBuffers> buffers;
  int delayMs = 0;
  bool colour = false;  // one colour, drawn at each size as it is
  wl_shm* shm = nullptr;
  std::uint32_t drawnWidth = 0, drawnHeight = 0;
};

void OnConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial,
                 std::uint32_t width, std::uint32_t height) {
  auto& b = *static_cast<Background*>(data);
  // Only a new size is drawn anew; the compositor also configures again when other layers come.
  const bool resized = width != b.drawnWidth || height != b.drawnHeight;
  if (resized && b.delayMs > 0) usleep(useconds_t(b.delayMs) * 1000);
  zwlr_layer_surface_v1_ack_configure(layer, serial);
  if (b.colour && resized) {
    // One colour at the configured size: scaled, its edges would blend with what is behind.
    b.buffers =
        std::make_unique<wayland::ShmBuffers>(b.shm, std::int32_t(width), std::int32_t(height), 1);
    if (!b.buffers->Ok()) return;
    std::fill_n((*b.buffers)[0].pixels, std::size_t(b.buffers->Stride() / 4) * height,
                b.picture.pixels[0]);
  } else if (!b.colour) {
    wp_viewport_set_destination(b.viewport, std::int32_t(width), std::int32_t(height));
  }
  wl_surface_attach(b.surface, (*b.buffers)[0].buffer, 0, 0);
  wl_surface_damage_buffer(b.surface, 0, 0, b.buffers->Width(), b.buffers->Height());
  wl_surface_commit(b.surface);
  wl_display_flush(b.display);
  b.drawnWidth = width;
  b.drawnHeight = height;
  if (!resized) return;
  std::printf("shown %s %ux%u\n", b.output.c_str(), width, height);
  std::fflush(stdout);
}

void OnClosed(void*, zwlr_layer_surface_v1*) {}

bool Show(wayland::Globals& globals, Background& b) {
  wayland::Output* output = globals.Find(b.output);
  b.display = globals.display;
  b.shm = globals.shm;
  b.buffers =
      std::make_unique<wayland::ShmBuffers>(globals.shm, b.picture.width, b.picture.height, 1);
  if (!b.buffers->Ok()) return false;
  for (int y = 0; y < b.picture.height; ++y)
    std::copy_n(b.picture.pixels.data() + std::size_t(y) * b.picture.width, b.picture.width,
                (*b.buffers)[0].pixels + std::size_t(y) * (b.buffers->Stride() / 4));
  b.surface = wl_compositor_create_surface(globals.compositor);
  b.viewport = wp_viewporter_get_viewport(globals.viewporter, b.surface);
  b.layer =
      zwlr_layer_shell_v1_get_layer_surface(globals.layerShell, b.surface, output->output,
                                            ZWLR_LAYER_SHELL_V1_LAYER_BACKGROUND, "wallpaper");
  static const zwlr_layer_surface_v1_listener listener = {OnConfigure, OnClosed};
  zwlr_layer_surface_v1_add_listener(b.layer, &listener, &b);
  zwlr_layer_surface_v1_set_anchor(
      b.layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                   ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
  zwlr_layer_surface_v1_set_exclusive_zone(b.layer, -1);
  wl_surface_commit(b.surface);
  return true;
}

int Usage(const char* program) {
  std::fprintf(stderr,
               "usage: %s [--delay MS] (-o OUTPUT (-i PICTURE.ppm | -c #RRGGBB) [-m MODE])...\n",
               program);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::unique_ptr<Background>> backgrounds;
  int delayMs = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string option = argv[i];
    if (i + 1 >= argc) return Usage(argv[0]);
    const char* value = argv[++i];
    if (option == "--delay") {
      delayMs = std::atoi(value);
    } else if (option == "-o") {
      backgrounds.push_back(std::make_unique<Background>());
      backgrounds.back()->output = value;
    } else if (option == "-i" || option == "-c") {
      if (backgrounds.empty()) return Usage(argv[0]);
      Picture& picture = backgrounds.back()->picture;
      backgrounds.back()->colour = option == "-c";
      if (!(option == "-i" ? test_fixtures::ReadPpm(value, picture) : ReadColour(value, picture))) {
        std::fprintf(stderr, "%s: not a picture or a colour\n", value);
        return 2;
      }
    } else if (option != "-m") {
      return Usage(argv[0]);
    }
  }
  std::string whyNot;
  std::unique_ptr<wayland::Globals> globals = wayland::Connect(whyNot);
  if (!globals) {
    std::fprintf(stderr, "%s\n", whyNot.c_str());
    return 1;
  }
  if (!globals->layerShell || !globals->viewporter || !globals->shm) {
    std::fprintf(stderr, "the compositor lacks layer-shell, the viewporter or wl_shm\n");
    return 1;
  }
  for (auto& background : backgrounds) {
    background->delayMs = delayMs;
    if (background->picture.pixels.empty()) {
      std::fprintf(stderr, "no picture for %s\n", background->output.c_str());
      return 2;
    }
  }
  // An output named may come later, plugged in: its background is shown once it is told.
  do {
    for (auto& background : backgrounds) {
      if (background->surface) continue;
      wayland::Output* output = globals->Find(background->output);
      if (output && output->done) Show(*globals, *background);
    }
  } while (wl_display_dispatch(globals->display) >= 0);
  return 0;
}
