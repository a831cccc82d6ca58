// The window that covers an output: an overlay layer surface anchored to all four edges, not
// moved for panels (exclusive zone -1), with the keyboard exclusively where asked, or a
// fullscreen toplevel where there is no layer-shell (cover_role). Each frame is drawn straight
// into a wl_shm buffer the compositor does not hold (two take turns, a third while it holds both,
// kept until it has gone unneeded for a while); nothing is attached before the compositor
// configured the surface, and a frame drawn before that waits for it.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/portable/backends/display/wayland/cover_role.h"
#include "platform/portable/backends/display/wayland/globals.h"
#include "platform/portable/backends/display/wayland/shm_buffers.h"

struct wl_surface;
struct wp_fractional_scale_v1;
struct wp_viewport;

namespace platform::portable::wayland {

// How a cover's buffer of the output's pixels is put on its configured surface: a buffer scale
// and, with a viewport, the destination size (-1 x -1: none).
struct CoverScale {
  std::int32_t bufferScale = 1;
  std::int32_t destinationWidth = -1;
  std::int32_t destinationHeight = -1;
  bool operator==(const CoverScale&) const = default;
};
CoverScale ScaleFor(std::int32_t width, std::int32_t height, std::uint32_t configuredWidth,
                    std::uint32_t configuredHeight, bool viewport);

class Cover final : private CoverRoleEvents {
 public:
  // `width` x `height`: the output's size in pixels, the buffers' size.
  Cover(Globals& globals, const Output& output, std::int32_t width, std::int32_t height,
        bool takesKeyboard);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

  bool Ok() const { return buffers_.Ok(); }
  wl_surface* Surface() const { return surface_; }
  // The pixels of the frame being drawn. Unless the caller draws all of them (`whole`) they start
  // as the latest frame, or as `before` when none was drawn yet.
  std::uint32_t* Drawing(bool whole, const std::uint32_t* before);
  // The latest frame's pixels, drawn or shown; null before the first.
  const std::uint32_t* Latest() const;
  // Shows the frame drawn since the last call, once the surface is configured.
  void Present();
  // Surface coordinates to pixels, once configured.
  double PixelsPerUnitX() const { return configuredWidth_ ? double(width_) / configuredWidth_ : 1; }
  double PixelsPerUnitY() const {
    return configuredHeight_ ? double(height_) / configuredHeight_ : 1;
  }
  // The compositor took the surface away (its output went).
  bool Closed() const { return closed_; }

 private:
  void RoleConfigured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) override;
  void RoleClosed() override { closed_ = true; }
  static void OnPreferredScale(void* data, wp_fractional_scale_v1*, std::uint32_t scale);
  ShmBuffer* WaitForFreeBuffer();
  bool WaitForRelease();
  void SetScale();

  Globals& globals_;
  std::int32_t width_;
  std::int32_t height_;
  ShmBuffers buffers_;
  wl_surface* surface_ = nullptr;
  std::unique_ptr<CoverRole> role_;
  wp_viewport* viewport_ = nullptr;
  wp_fractional_scale_v1* fractional_ = nullptr;
  ShmBuffer* drawing_ = nullptr;
  ShmBuffer* latest_ = nullptr;
  std::uint32_t configureSerial_ = 0;
  bool configureToAck_ = false;
  std::uint32_t configuredWidth_ = 0;
  std::uint32_t configuredHeight_ = 0;
  bool closed_ = false;
  bool endRequested_ = false;
  int framesSinceBothHeld_ = 0;
};

}  // namespace platform::portable::wayland
