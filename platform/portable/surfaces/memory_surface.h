// A surface in client memory: the reference behaviour of every drawing operation.
#pragma once

#include <memory>

#include "platform/portable/bitmap.h"
#include "platform/portable/surface.h"

namespace platform::portable {

class MemorySurface : public Surface {
 public:
  MemorySurface(std::int32_t width, std::int32_t height) : bitmap_(width, height) {}

  std::int32_t Width() const override { return bitmap_.width; }
  std::int32_t Height() const override { return bitmap_.height; }
  const void* Kind() const override;

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;

  Bitmap& Pixels() { return bitmap_; }
  const Bitmap& Pixels() const { return bitmap_; }

 private:
  Bitmap bitmap_;
};

// A black memory surface, or null when memory runs out.
std::unique_ptr<Surface> MakeMemorySurface(std::int32_t width, std::int32_t height);

// The memory surface behind a surface, or null when it is of another kind.
MemorySurface* AsMemory(Surface* surface);

}  // namespace platform::portable
