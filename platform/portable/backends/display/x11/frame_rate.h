// --fps: the frames presented in the last second, as text in the lower left corner of the shown
// window, drawn over each frame after it is presented, as other hacks show it. The core draws
// nothing for it.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/portable/backends/display/x11/connection.h"

namespace platform::portable::x11 {

class FrameRate {
 public:
  explicit FrameRate(const Connection& connection);
  ~FrameRate();
  FrameRate(const FrameRate&) = delete;
  FrameRate& operator=(const FrameRate&) = delete;

  // A whole frame was presented on `window` of `height` pixels at `nowMs`.
  void FramePresented(Window window, int height, std::uint32_t nowMs);

 private:
  const Connection& connection_;
  XFontStruct* font_ = nullptr;
  GC gc_ = nullptr;
  std::optional<std::uint32_t> countingSince_;
  int frames_ = 0;
  std::optional<double> shown_;  // frames per second over the last full second
};

}  // namespace platform::portable::x11
