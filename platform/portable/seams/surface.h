// What GDI draws on. Device contexts hold surfaces; the drawing calls clip every request to the
// surfaces involved before a surface sees it, so each kind only does the work itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace platform::portable {

// An area of a surface in pixels, already inside it.
struct PixelArea {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool operator==(const PixelArea&) const = default;
};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual std::int32_t Width() const = 0;
  virtual std::int32_t Height() const = 0;

  // Surfaces of one kind copy between each other with the kind's own operation; copies between
  // kinds go through pixels.
  virtual const void* Kind() const = 0;

  // Copies `from` of a surface of the same kind to (x, y); within one surface an overlapping copy
  // acts as a move.
  virtual void CopyFrom(const Surface& source, PixelArea from, std::int32_t x, std::int32_t y) = 0;
  virtual void Fill(std::span<const PixelArea> areas, std::uint32_t pixel) = 0;

  // Pixels are 0x00RRGGBB, row-major, `area.width` a row.
  virtual void ReadPixels(PixelArea area, std::uint32_t* pixels) const = 0;
  virtual void WritePixels(PixelArea area, const std::uint32_t* pixels) = 0;

  // Memory where the caller writes every pixel of `area` itself, `stride` pixels a row, in place
  // of WritePixels: a surface whose pixels are shown from where they lie takes a frame without a
  // copy between. Null: it has none.
  virtual std::uint32_t* PixelsToWrite(PixelArea /*area*/, std::size_t& /*stride*/) {
    return nullptr;
  }
};

}  // namespace platform::portable
