#include "platform/portable/surfaces/memory_surface.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace platform::portable {
namespace {

const char kMemoryKind = 0;

// A 32-bit pattern has no memset; a plain loop is not vectorised at every optimisation level, so
// the row is grown by copying what is already filled onto the rest, doubling each time.
void FillRow(std::uint32_t* row, std::size_t count, std::uint32_t pixel) {
  constexpr std::size_t kSeed = 16;
  std::fill_n(row, std::min(count, kSeed), pixel);
  for (std::size_t filled = kSeed; filled < count;) {
    std::size_t chunk = std::min(filled, count - filled);
    std::memcpy(row + filled, row, chunk * sizeof(std::uint32_t));
    filled += chunk;
  }
}

}  // namespace

const void* MemorySurface::Kind() const {
  return &kMemoryKind;
}

std::unique_ptr<Surface> MakeMemorySurface(std::int32_t width, std::int32_t height) {
  try {
    return std::make_unique<MemorySurface>(width, height);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MemorySurface* AsMemory(Surface* surface) {
  return surface && surface->Kind() == &kMemoryKind ? static_cast<MemorySurface*>(surface)
                                                    : nullptr;
}

void MemorySurface::CopyFrom(const Surface& source, PixelArea from, std::int32_t x,
                             std::int32_t y) {
  const Bitmap& pixels = static_cast<const MemorySurface&>(source).bitmap_;
  std::size_t bytes = std::size_t(from.width) * sizeof(std::uint32_t);
  auto copyRow = [&](std::int32_t j) {
    std::memmove(bitmap_.Row(y + j) + x, pixels.Row(from.y + j) + from.x, bytes);
  };
  // Within one bitmap, a copy downwards must start at the bottom so no row is read after it is
  // overwritten; memmove takes care of overlap inside a row.
  if (&pixels == &bitmap_ && y > from.y) {
    for (std::int32_t j = from.height - 1; j >= 0; --j) copyRow(j);
  } else {
    for (std::int32_t j = 0; j < from.height; ++j) copyRow(j);
  }
}

// One row filled, then copied down: memcpy keeps pace with memory where a pixel loop does not.
void MemorySurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  for (const PixelArea& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    std::uint32_t* first = bitmap_.Row(area.y) + area.x;
    FillRow(first, std::size_t(area.width), pixel);
    std::size_t bytes = std::size_t(area.width) * sizeof(std::uint32_t);
    for (std::int32_t row = 1; row < area.height; ++row)
      std::memcpy(bitmap_.Row(area.y + row) + area.x, first, bytes);
  }
}

void MemorySurface::ReadPixels(PixelArea area, std::uint32_t* pixels) const {
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(pixels + std::size_t(j) * area.width, bitmap_.Row(area.y + j) + area.x,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

void MemorySurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(bitmap_.Row(area.y + j) + area.x, pixels + std::size_t(j) * area.width,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

}  // namespace platform::portable
