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

bool Covers(PixelArea area, std::int32_t width, std::int32_t height) {
  return area.x <= 0 && area.y <= 0 && area.x + area.width >= width &&
         area.y + area.height >= height;
}

}  // namespace

const void* MemorySurface::Kind() const {
  return &kMemoryKind;
}

std::unique_ptr<Surface> MakeMemorySurface(std::int32_t width, std::int32_t height,
                                           std::pmr::memory_resource* memory) {
  try {
    return std::make_unique<MemorySurface>(width, height, memory);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

MemorySurface* AsMemory(Surface* surface) {
  return surface && surface->Kind() == &kMemoryKind ? static_cast<MemorySurface*>(surface)
                                                    : nullptr;
}

void MemorySurface::Drawn(PixelArea area) {
  if (!deferred_.pending || area.width <= 0) return;
  // An outline lies inside the block drawn just before it: nothing new to remember.
  const PixelArea& last = deferred_.lastDrawn;
  if (area.x >= last.x && area.y >= last.y && area.x + area.width <= last.x + last.width &&
      area.y + area.height <= last.y + last.height)
    return;
  deferred_.lastDrawn = area;
  for (std::int32_t j = 0; j < area.height; ++j)
    deferred_.drawn[std::size_t(area.y + j)].push_back({area.x, area.x + area.width});
}

void MemorySurface::Settle() const {
  if (!deferred_.pending) return;
  deferred_.pending = false;
  for (std::int32_t y = 0; y < bitmap_.height; ++y) {
    std::vector<Span>& spans = deferred_.drawn[std::size_t(y)];
    std::uint32_t* row = bitmap_.Row(y);
    // Spans come mostly in order already, column by column: an insertion sort has little to
    // do.
    for (std::size_t i = 1; i < spans.size(); ++i)
      for (std::size_t k = i; k > 0 && spans[k].begin < spans[k - 1].begin; --k)
        std::swap(spans[k], spans[k - 1]);
    std::int32_t x = 0;
    for (const Span& span : spans) {
      if (span.begin > x) FillRow(row + x, std::size_t(span.begin - x), deferred_.pixel);
      x = std::max(x, span.end);
    }
    if (x < bitmap_.width) FillRow(row + x, std::size_t(bitmap_.width - x), deferred_.pixel);
    spans.clear();
  }
}

void MemorySurface::CopyFrom(const Surface& source, PixelArea from, std::int32_t x,
                             std::int32_t y) {
  const MemorySurface& other = static_cast<const MemorySurface&>(source);
  other.Settle();  // within one surface, too: the copy may read what is still to be filled
  const Bitmap& pixels = other.bitmap_;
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
  Drawn({x, y, from.width, from.height});
}

// One row filled, then copied down: memcpy keeps pace with memory where a pixel loop does not.
void MemorySurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  for (const PixelArea& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    if (Covers(area, bitmap_.width, bitmap_.height)) {
      // Whatever was drawn or deferred before is covered now.
      deferred_.pending = true;
      deferred_.pixel = pixel;
      deferred_.drawn.resize(std::size_t(bitmap_.height));
      deferred_.lastDrawn = {};
      for (std::vector<Span>& spans : deferred_.drawn) spans.clear();
      continue;
    }
    std::uint32_t* first = bitmap_.Row(area.y) + area.x;
    FillRow(first, std::size_t(area.width), pixel);
    std::size_t bytes = std::size_t(area.width) * sizeof(std::uint32_t);
    for (std::int32_t row = 1; row < area.height; ++row)
      std::memcpy(bitmap_.Row(area.y + row) + area.x, first, bytes);
    Drawn(area);
  }
}

void MemorySurface::ReadPixels(PixelArea area, std::uint32_t* pixels) const {
  Settle();
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(pixels + std::size_t(j) * area.width, bitmap_.Row(area.y + j) + area.x,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

void MemorySurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(bitmap_.Row(area.y + j) + area.x, pixels + std::size_t(j) * area.width,
                std::size_t(area.width) * sizeof(std::uint32_t));
  Drawn(area);
}

}  // namespace platform::portable
