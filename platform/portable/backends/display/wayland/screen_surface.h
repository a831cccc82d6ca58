// The screen of the Wayland display: until the cover shows, the picture of the output taken
// before (what the snapshot reads); then the cover's frames. A frame comes whole, composed
// straight into a buffer the compositor does not hold (PixelsToWrite). The picture is let go
// once the cover has a frame: the core's snapshot holds it by then.
#pragma once

#include "platform/portable/backends/display/wayland/capture.h"
#include "platform/portable/backends/display/wayland/cover.h"
#include "platform/portable/seams/surface.h"

namespace platform::portable::wayland {

class ScreenSurface final : public Surface {
 public:
  explicit ScreenSurface(Picture before) : before_(std::move(before)) {}

  // Where drawing goes from now on; null: back to the picture, which is then the latest frame
  // unless `keepLatest` is false (nothing reads the screen any more).
  void DrawOn(Cover* cover, bool keepLatest = true);

  std::int32_t Width() const override { return before_.width; }
  std::int32_t Height() const override { return before_.height; }
  const void* Kind() const override;

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;
  std::uint32_t* PixelsToWrite(PixelArea area, std::size_t& stride) override;

 private:
  std::uint32_t* Target(bool whole);
  const std::uint32_t* Source() const;

  Picture before_;
  Cover* cover_ = nullptr;
};

}  // namespace platform::portable::wayland
