// What makes the cover's surface cover its output: an overlay layer surface where the compositor
// has layer-shell, else a fullscreen toplevel on that output (GNOME). The buffers and how frames
// are presented are the cover's, the same for both.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/portable/backends/display/wayland/globals.h"

struct wl_surface;

namespace platform::portable::wayland {

// What the compositor tells the cover of its role.
class CoverRoleEvents {
 public:
  virtual void RoleConfigured(std::uint32_t serial, std::uint32_t width, std::uint32_t height) = 0;
  virtual void RoleClosed() = 0;

 protected:
  ~CoverRoleEvents() = default;
};

class CoverRole {
 public:
  virtual ~CoverRole() = default;
  virtual void AckConfigure(std::uint32_t serial) = 0;
};

// The layer surface with the keyboard exclusively when `takesKeyboard`; with no layer-shell the
// fullscreen toplevel, which the compositor gives the keyboard as it likes.
std::unique_ptr<CoverRole> MakeCoverRole(Globals& globals, wl_surface* surface,
                                         const Output& output, bool takesKeyboard,
                                         CoverRoleEvents& events);

}  // namespace platform::portable::wayland
