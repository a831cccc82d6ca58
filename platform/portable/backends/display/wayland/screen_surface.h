// The screen of the Wayland display: until the cover shows, the picture of the output taken
// before (what the snapshot reads); then the cover's frames. Frames come whole, as one write of
// the composed picture, so each goes into a buffer the compositor does not hold.
#pragma once

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/cover.h"
#include "platform/portable/seams/surface.h"

namespace platform::portable::wayland {

class ScreenSurface final : public Surface {
 public:
  explicit ScreenSurface(Picture before) : before_(std::move(before)) {}

  // Where drawing goes from now on; null: back to the picture.
  void DrawOn(Cover* cover) { cover_ = cover; }

  std::int32_t Width() const override { return before_.width; }
  std::int32_t Height() const override { return before_.height; }
  const void* Kind() const override;

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;

 private:
  std::uint32_t* Target(bool whole);
  const std::uint32_t* Source() const;

  Picture before_;
  Cover* cover_ = nullptr;
};

}  // namespace platform::portable::wayland
