#include "platform/portable/backends/display/wayland/cover.h"

#include <poll.h>
#include <wayland-client.h>

#include <algorithm>
#include <cstring>

#include "fractional-scale-v1.h"
#include "platform/portable/backends/display/common/end_signals.h"
#include "viewporter.h"

namespace platform::portable::wayland {

Cover::Cover(Globals& globals, const Output& output, std::int32_t width, std::int32_t height,
             bool takesKeyboard)
    : globals_(globals), width_(width), height_(height), buffers_(globals.shm, width, height, 2) {
  static const wp_fractional_scale_v1_listener scaleListener = {OnPreferredScale};
  if (!buffers_.Ok()) return;
  surface_ = wl_compositor_create_surface(globals.compositor);
  role_ = MakeCoverRole(globals, surface_, output, takesKeyboard, *this);
  // A compositor may scale by a fraction without telling the preferred scale (sway 1.7): the
  // configured size shows it all the same, and the viewport maps the pixels onto it.
  if (globals.viewporter) viewport_ = wp_viewporter_get_viewport(globals.viewporter, surface_);
  if (globals.fractionalScale && viewport_) {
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
  // A compositor that holds both now and then would otherwise have a third made and unmade frame
  // after frame, each time a frame of fresh pages for both sides.
  constexpr int kFramesToLetGo = 100;
  const std::vector<bool> held = buffers_.Busy();
  if (std::count(held.begin(), held.end(), true) >= 2)
    framesSinceBothHeld_ = 0;
  else if (framesSinceBothHeld_ < kFramesToLetGo)
    ++framesSinceBothHeld_;
  for (;;) {
    const BufferChoice choice = ChooseBuffer(buffers_.Busy(), buffers_.IndexOf(latest_),
                                             framesSinceBothHeld_ >= kFramesToLetGo);
    switch (choice.next) {
      case NextBuffer::Use:
        return &buffers_[choice.index];
      case NextBuffer::LetGo:
        buffers_.Remove(choice.index);
        continue;
      case NextBuffer::Add:
        if (ShmBuffer* added = buffers_.Add()) return added;
        [[fallthrough]];  // no memory for it: as if the compositor held three
      case NextBuffer::Wait:
        if (!WaitForRelease()) return nullptr;
    }
  }
}

// Until the compositor sends something, or an end signal comes: a compositor that holds every
// buffer for good must not keep the run from ending, and that run's last frames are not waited
// for either. False: no frame this time.
bool Cover::WaitForRelease() {
  wl_display* display = globals_.display;
  if (endRequested_) return false;
  while (wl_display_prepare_read(display) != 0)
    if (wl_display_dispatch_pending(display) < 0) return false;
  wl_display_flush(display);
  const int endRequests = display_common::EndRequestDescriptor();
  pollfd waits[2] = {{wl_display_get_fd(display), POLLIN, 0}, {endRequests, POLLIN, 0}};
  const int ready = poll(waits, endRequests >= 0 ? 2 : 1, -1);
  if (ready > 0 && (waits[0].revents & (POLLIN | POLLHUP | POLLERR))) {
    if (wl_display_read_events(display) < 0) return false;
  } else {
    wl_display_cancel_read(display);
  }
  // Left for the event loop to read: it ends the run.
  if (ready > 0 && (waits[1].revents & POLLIN)) endRequested_ = true;
  return wl_display_dispatch_pending(display) >= 0 && !endRequested_;
}

std::uint32_t* Cover::Drawing(bool whole, const std::uint32_t* before) {
  if (!drawing_) {
    drawing_ = WaitForFreeBuffer();
    if (!drawing_) return nullptr;
    // A buffer is as its frame, which may be frames old: what is not drawn anew starts as the
    // latest.
    const std::uint32_t* from = latest_ ? latest_->pixels : before;
    if (!whole && from && from != drawing_->pixels)
      std::memcpy(drawing_->pixels, from, std::size_t(buffers_.Stride()) * std::size_t(height_));
  }
  return drawing_->pixels;
}

const std::uint32_t* Cover::Latest() const {
  if (drawing_) return drawing_->pixels;
  return latest_ ? latest_->pixels : nullptr;
}

void Cover::SetScale() {
  const CoverScale scale =
      ScaleFor(width_, height_, configuredWidth_, configuredHeight_, viewport_ != nullptr);
  wl_surface_set_buffer_scale(surface_, scale.bufferScale);
  if (viewport_)
    wp_viewport_set_destination(viewport_, scale.destinationWidth, scale.destinationHeight);
}

CoverScale ScaleFor(std::int32_t width, std::int32_t height, std::uint32_t configuredWidth,
                    std::uint32_t configuredHeight, bool viewport) {
  const std::uint32_t w = configuredWidth ? configuredWidth : 1;
  const std::uint32_t h = configuredHeight ? configuredHeight : 1;
  const std::uint32_t across = std::uint32_t(width) / w, down = std::uint32_t(height) / h;
  // Pixel for pixel at a whole scale.
  if (across >= 1 && std::uint32_t(width) % w == 0 && std::uint32_t(height) % h == 0 &&
      across == down)
    return {std::int32_t(across), -1, -1};
  // At a fraction the compositor maps the buffer onto the configured size.
  if (viewport) return {1, std::int32_t(w), std::int32_t(h)};
  // Without a viewport only a whole scale can be told: the largest at which the frame still
  // covers the whole surface, cut at its right and bottom edges.
  return {std::int32_t(std::max<std::uint32_t>(1, std::min(across, down))), -1, -1};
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
