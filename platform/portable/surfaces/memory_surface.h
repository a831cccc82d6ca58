// A surface in client memory: the reference behaviour of every drawing operation.
#pragma once

#include <memory>
#include <memory_resource>
#include <vector>

#include "platform/portable/bitmap.h"
#include "platform/portable/surface.h"

namespace platform::portable {

class MemorySurface : public Surface {
 public:
  MemorySurface(std::int32_t width, std::int32_t height,
                std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : bitmap_(width, height, memory) {}

  std::int32_t Width() const override { return bitmap_.width; }
  std::int32_t Height() const override { return bitmap_.height; }
  const void* Kind() const override;

  void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) override;
  void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) override;
  void ReadPixels(PixelArea area, std::uint32_t* pixels) const override;
  void WritePixels(PixelArea area, const std::uint32_t* pixels) override;

  // The pixels as every drawing so far left them.
  Bitmap& Pixels() {
    Settle();
    return bitmap_;
  }
  const Bitmap& Pixels() const {
    Settle();
    return bitmap_;
  }

 private:
  struct Span {
    std::int32_t begin;
    std::int32_t end;
  };
  // A fill of the whole surface is not written at once: a frame covers most of it with blocks
  // straight away. Each row keeps the spans drawn since; the rest of the row gets the fill's
  // pixel only when someone looks at the pixels.
  struct DeferredFill {
    bool pending = false;
    std::uint32_t pixel = 0;
    std::vector<std::vector<Span>> drawn;  // by row
    PixelArea lastDrawn;
  };

  void Drawn(PixelArea area);
  void Settle() const;

  mutable Bitmap bitmap_;
  mutable DeferredFill deferred_;
};

// A black memory surface, or null when memory runs out.
std::unique_ptr<Surface> MakeMemorySurface(
    std::int32_t width, std::int32_t height,
    std::pmr::memory_resource* memory = std::pmr::get_default_resource());

// The memory surface behind a surface, or null when it is of another kind.
MemorySurface* AsMemory(Surface* surface);

}  // namespace platform::portable
