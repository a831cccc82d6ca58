#include "platform/portable/backends/display/wayland/capture.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/portable/backends/display/common/end_signals.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"
#include "wlr-screencopy-unstable-v1.h"

namespace platform::portable::wayland {
namespace {

// How long an output must show no change for its picture to count as its desktop's, and how long
// a desktop that never rests is waited for.
constexpr int kQuietMs = 400;
constexpr int kSettleBoundMs = 2000;

struct Copy {
  Globals& globals;
  zwlr_screencopy_frame_v1* frame;
  std::uint32_t format = 0;
  std::int32_t width = 0, height = 0, stride = 0;
  bool told = false;  // of an shm buffer
  std::unique_ptr<ShmBuffers> buffer;
  std::uint32_t flags = 0;
  bool ready = false, failed = false;
  bool refused = false;   // by the compositor
  bool noBuffer = false;  // ours could not be made
  bool damaged = false;   // copied once something on the output changed
};

bool Readable(std::uint32_t format) {
  return format == WL_SHM_FORMAT_XRGB8888 || format == WL_SHM_FORMAT_ARGB8888 ||
         format == WL_SHM_FORMAT_XBGR8888 || format == WL_SHM_FORMAT_ABGR8888;
}

void StartCopy(Copy& c) {
  if (!c.told || c.buffer) return;
  if (!Readable(c.format)) {
    c.failed = true;
    return;
  }
  c.buffer = std::make_unique<ShmBuffers>(c.globals.shm, c.width, c.height, 1, c.format, c.stride);
  if (!c.buffer->Ok()) {
    c.failed = c.noBuffer = true;
    return;
  }
  if (c.damaged)
    zwlr_screencopy_frame_v1_copy_with_damage(c.frame, (*c.buffer)[0].buffer);
  else
    zwlr_screencopy_frame_v1_copy(c.frame, (*c.buffer)[0].buffer);
}

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
  auto& c = *static_cast<Copy*>(data);
  c.format = format;
  c.width = std::int32_t(width);
  c.height = std::int32_t(height);
  c.stride = std::int32_t(stride);
  c.told = true;
  // Before version 3 nothing more comes before the copy.
  if (c.globals.screencopyVersion < 3) StartCopy(c);
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
  static_cast<Copy*>(data)->flags = flags;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
  static_cast<Copy*>(data)->ready = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*) {
  static_cast<Copy*>(data)->failed = true;
  static_cast<Copy*>(data)->refused = true;
}
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t) {}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*) {
  auto& c = *static_cast<Copy*>(data);
  if (!c.told) c.failed = true;  // no shm buffer on offer
  StartCopy(c);
}
const zwlr_screencopy_frame_v1_listener kFrameListener = {OnBuffer, OnFlags,  OnReady,     OnFailed,
                                                          OnDamage, OnDmabuf, OnBufferDone};

}  // namespace

Picture Upright(const Picture& scanned, std::int32_t transform) {
  const std::int32_t w = scanned.width, h = scanned.height;
  const bool turned = transform % 2 != 0;
  Picture shown;
  shown.width = turned ? h : w;
  shown.height = turned ? w : h;
  shown.pixels.resize(scanned.pixels.size());
  // wl_output's transform turns the desktop counter-clockwise (and flips it first for 4-7)
  // to give the scanned-out buffer; every shown pixel is found by undoing that.
  for (std::int32_t y = 0; y < shown.height; ++y) {
    for (std::int32_t x = 0; x < shown.width; ++x) {
      std::int32_t fx = transform >= 4 ? shown.width - 1 - x : x;  // flipped about the vertical
      std::int32_t sx = fx, sy = y;
      switch (transform % 4) {
        case 1:  // 90
          sx = y;
          sy = h - 1 - fx;
          break;
        case 2:  // 180
          sx = w - 1 - fx;
          sy = h - 1 - y;
          break;
        case 3:  // 270
          sx = w - 1 - y;
          sy = fx;
          break;
        default:
          break;
      }
      shown.pixels[std::size_t(y) * std::size_t(shown.width) + std::size_t(x)] =
          scanned.pixels[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
    }
  }
  return shown;
}

namespace {

using Clock = std::chrono::steady_clock;

// Handles events until `done` holds; false when `deadline` came first, `stop` became readable
// (left unread) or the connection failed.
template <typename Done>
bool DispatchUntil(wl_display* display, Done done, std::optional<Clock::time_point> deadline,
                   int stop) {
  while (!done()) {
    while (wl_display_prepare_read(display) != 0)
      if (wl_display_dispatch_pending(display) < 0) return false;
    if (done()) {
      wl_display_cancel_read(display);
      return true;
    }
    wl_display_flush(display);
    int timeoutMs = -1;
    if (deadline) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now());
      timeoutMs = int(std::max<std::int64_t>(0, left.count()));
    }
    pollfd ready[2] = {{wl_display_get_fd(display), POLLIN, 0}, {stop, POLLIN, 0}};
    int got = poll(ready, stop >= 0 ? 2 : 1, timeoutMs);
    if (got > 0 && (ready[1].revents & POLLIN)) {
      wl_display_cancel_read(display);
      return false;
    }
    if (got > 0) {
      if (wl_display_read_events(display) < 0) return false;
    } else {
      wl_display_cancel_read(display);
      if (got == 0 || errno != EINTR) return false;
    }
    if (wl_display_dispatch_pending(display) < 0) return false;
  }
  return true;
}

// One picture of the output: as it shows now, or with `damaged` the next that the compositor
// composes with something changed, waited for until `deadline` or an end asked for.
std::optional<Picture> CaptureOnce(Globals& globals, const Output& output, bool damaged,
                                   std::optional<Clock::time_point> deadline, std::string& whyNot,
                                   bool& refused) {
  Copy copy{
      globals, zwlr_screencopy_manager_v1_capture_output(globals.screencopy, 0, output.output),
      0,       0,
      0,       0,
      false,   nullptr,
      0,       false,
      false,   false,
      false,   damaged};
  zwlr_screencopy_frame_v1_add_listener(copy.frame, &kFrameListener, &copy);
  DispatchUntil(
      globals.display, [&] { return copy.ready || copy.failed; }, deadline,
      damaged ? display_common::EndRequestDescriptor() : -1);
  zwlr_screencopy_frame_v1_destroy(copy.frame);
  if (!copy.ready) {
    whyNot =
        copy.noBuffer
            ? "no memory can be shared with the compositor for the picture of output " + output.name
            : "the compositor did not give a picture of output " + output.name;
    refused = copy.refused;
    return std::nullopt;
  }
  Picture scanned;
  scanned.width = copy.width;
  scanned.height = copy.height;
  scanned.pixels.resize(std::size_t(copy.width) * std::size_t(copy.height));
  const bool inverted = copy.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
  const bool bgr = copy.format == WL_SHM_FORMAT_XBGR8888 || copy.format == WL_SHM_FORMAT_ABGR8888;
  const auto* bytes = reinterpret_cast<const unsigned char*>((*copy.buffer)[0].pixels);
  for (std::int32_t y = 0; y < copy.height; ++y) {
    const auto* row = reinterpret_cast<const std::uint32_t*>(
        bytes + std::size_t(inverted ? copy.height - 1 - y : y) * std::size_t(copy.stride));
    std::uint32_t* to = &scanned.pixels[std::size_t(y) * std::size_t(copy.width)];
    for (std::int32_t x = 0; x < copy.width; ++x) {
      std::uint32_t p = row[x];
      if (bgr) p = (p & 0xFF) << 16 | (p & 0xFF00) | (p >> 16 & 0xFF);
      to[x] = p & 0x00FFFFFFu;
    }
  }
  return Upright(scanned, output.transform);
}

}  // namespace

std::optional<Picture> CaptureWithScreencopy(Globals& globals, const Output& output,
                                             std::string& whyNot, bool& refused) {
  std::optional<Picture> picture =
      CaptureOnce(globals, output, false, std::nullopt, whyNot, refused);
  // An output just added or changed shows the compositor's empty picture, or the desktop's last
  // one at the old size, until its desktop has drawn itself anew: the picture is the one after
  // which nothing changed for a while.
  if (!picture || globals.screencopyVersion < 2) return picture;
  const Clock::time_point bound = Clock::now() + std::chrono::milliseconds(kSettleBoundMs);
  while (Clock::now() < bound) {
    Clock::time_point quiet = Clock::now() + std::chrono::milliseconds(kQuietMs);
    std::string unused;
    bool ignored = false;
    std::optional<Picture> changed =
        CaptureOnce(globals, output, true, std::min(quiet, bound), unused, ignored);
    if (!changed) break;
    picture = std::move(changed);
  }
  return picture;
}

}  // namespace platform::portable::wayland
