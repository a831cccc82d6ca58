// The picture of an output through the standard capture protocol (ext-image-copy-capture with
// an output's ext-image-capture-source): one session, one frame into a wl_shm buffer of the
// size and a format the session's constraints name, the whole buffer damaged.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/globals.h"

namespace platform::portable::wayland {

std::optional<Picture> CaptureWithExtCopy(Globals& globals, const Output& output,
                                          std::string& whyNot);

// Of the wl_shm formats a session offers, the one the saver reads (XRGB8888 first), or none.
// Exposed for the tests.
std::optional<std::uint32_t> ReadableShmFormat(std::span<const std::uint32_t> offered);

// A frame's failure in words, after "the compositor could not give a picture of output X".
std::string ExtFailureReason(std::uint32_t reason);

}  // namespace platform::portable::wayland
