#include "platform/portable/backends/display/wayland/cover.h"

#include <wayland-client.h>

#include <cstring>

#include "fractional-scale-v1.h"
#include "viewporter.h"

namespace platform::portable::wayland {

Cover::Cover(Globals& globals, const Output& output, std::int32_t width, std::int32_t height,
             bool takesKeyboard)
    : globals_(globals), width_(width), height_(height), buffers_(globals.shm, width, height, 2) {
  static const wp_fractional_scale_v1_listener scaleListener = {OnPreferredScale};
  if (!buffers_.Ok()) return;
  surface_ = wl_compositor_create_surface(globals.compositor);
  role_ = MakeCoverRole(globals, surface_, output, takesKeyboard, *this);
  if (globals.fractionalScale && globals.viewporter) {
    viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
    fractional_ =
        wp_fractional_scale_manager_v1_get_fractional_scale(globals.fractionalScale, surface_);
    wp_fractional_scale_v1_add_listener(fractional_, &scaleListener, this);
  }
  // The first commit has no buffer; the compositor answers with the size.
  wl_surface_commit(surface_);
  wl_display_flush(globals.display);
}

Cover::~Cover() {
  if (fractional_) wp_fractional_scale_v1_destroy(fractional_);
  if (viewport_) wp_viewport_destroy(viewport_);
  role_.reset();
  if (surface_) wl_surface_destroy(surface_);
  // The desktop is to be back at once, not at the next request.
  wl_display_roundtrip(globals_.display);
}

void Cover::RoleConfigured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) {
  configureSerial_ = serial;
  configureToAck_ = true;
  configuredWidth_ = width ? width : std::uint32_t(width_);
  configuredHeight_ = height ? height : std::uint32_t(height_);
  // Acknowledged with the next frame, which comes within a twentieth of a second.
}

void Cover::OnPreferredScale(void*, wp_fractional_scale_v1*, std::uint32_t) {
  // The scale shows in the configured size; the buffer stays at the output's pixels.
}

ShmBuffer* Cover::WaitForFreeBuffer() {
  for (;;) {
    if (ShmBuffer* free = buffers_.Free()) return free;
    if (wl_display_dispatch(globals_.display) < 0) return nullptr;
  }
}

std::uint32_t* Cover::Drawing(bool whole, const std::uint32_t* before) {
  if (!drawing_) {
    drawing_ = WaitForFreeBuffer();
    if (!drawing_) return nullptr;
    const std::uint32_t* from = latest_ ? latest_->pixels : before;
    if (!whole && from)
      std::memcpy(drawing_->pixels, from, std::size_t(buffers_.Stride()) * std::size_t(height_));
  }
  return drawing_->pixels;
}

const std::uint32_t* Cover::Latest() const {
  if (drawing_) return drawing_->pixels;
  return latest_ ? latest_->pixels : nullptr;
}

void Cover::SetScale() {
  const std::uint32_t w = configuredWidth_, h = configuredHeight_;
  // Pixel for pixel at a whole scale; otherwise the compositor scales the buffer to the size.
  if (std::uint32_t(width_) % w == 0 && std::uint32_t(height_) % h == 0 &&
      std::uint32_t(width_) / w == std::uint32_t(height_) / h) {
    wl_surface_set_buffer_scale(surface_, std::int32_t(std::uint32_t(width_) / w));
    if (viewport_) wp_viewport_set_destination(viewport_, -1, -1);
  } else if (viewport_) {
    wl_surface_set_buffer_scale(surface_, 1);
    wp_viewport_set_destination(viewport_, std::int32_t(w), std::int32_t(h));
  }
}

void Cover::Present() {
  if (!drawing_ || !configuredWidth_ || closed_) return;
  if (configureToAck_) {
    role_->AckConfigure(configureSerial_);
    configureToAck_ = false;
    SetScale();
  }
  wl_surface_attach(surface_, drawing_->buffer, 0, 0);
  wl_surface_damage_buffer(surface_, 0, 0, width_, height_);
  wl_surface_commit(surface_);
  drawing_->busy = true;
  latest_ = drawing_;
  drawing_ = nullptr;
  wl_display_flush(globals_.display);
}

}  // namespace platform::portable::wayland
