// The picture of an output on KWin, which offers no Wayland capture to ordinary clients: its
// D-Bus service org.kde.KWin.ScreenShot2 writes the output's raw pixels, at its size in pixels
// and upright, into a pipe we pass it; the reply tells their layout. KWin grants the service
// only to programs whose desktop entry lists it and names them by path. Each exchange has
// 5 s, the bus's connection included.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/globals.h"

namespace platform::portable::wayland {

inline constexpr int kKWinAnswerMs = 5000;

// What KWin's reply says of the pixels it writes.
struct KWinPictureLayout {
  std::string type;  // "raw" for pixels
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t stride = 0;  // bytes a row
  std::uint32_t format = 0;  // a QImage format
};

// The picture from what KWin wrote for an output of `width` x `height` pixels; null with the
// reason when the layout or the bytes are not that.
std::optional<Picture> PictureFromKWin(const KWinPictureLayout& layout,
                                       std::span<const unsigned char> bytes, std::int32_t width,
                                       std::int32_t height, const std::string& outputName,
                                       std::string& whyNot);

std::optional<Picture> CaptureWithKWinScreenShot(const Output& output, std::string& whyNot);

}  // namespace platform::portable::wayland
