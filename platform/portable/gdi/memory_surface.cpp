#include "platform/portable/gdi/memory_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <span>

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

MemorySurface::~MemorySurface() {
  SettleReaders();
  Forget();
}

void MemorySurface::SettleReaders() const {
  while (!readers_.empty()) readers_.back()->Settle();
}

// Drops what is recorded and this surface's place among its sources' readers.
void MemorySurface::Forget() const {
  for (const MemorySurface* source : deferred_.sources) std::erase(source->readers_, this);
  deferred_.sources.clear();
  deferred_.operations.clear();
  for (std::vector<std::uint32_t>& band : deferred_.bands) band.clear();
}

// A frame reads its pixels in the end; drawing that never does must not grow the record without
// bound.
bool MemorySurface::Recording() const {
  constexpr std::size_t kMostOperations = 1 << 16;
  if (!deferred_.pending) return false;
  if (deferred_.operations.size() < kMostOperations) return true;
  Settle();
  return false;
}

// Each band keeps the operations that touch it, so that settling a band reads only those.
void MemorySurface::AddToBands(std::uint32_t index, std::int32_t top, std::int32_t bottom) const {
  if (bottom <= top) return;
  if (deferred_.bands.empty()) deferred_.bands.resize(std::size_t(bitmap_.height / kBandRows + 1));
  for (std::int32_t band = top / kBandRows; band <= (bottom - 1) / kBandRows; ++band)
    deferred_.bands[std::size_t(band)].push_back(index);
}

void MemorySurface::Record(const Operation& operation) {
  const MemorySurface* source = operation.source;
  if (source && std::find(deferred_.sources.begin(), deferred_.sources.end(), source) ==
                    deferred_.sources.end()) {
    deferred_.sources.push_back(source);
    source->readers_.push_back(this);
  }
  deferred_.operations.push_back(operation);
  AddToBands(std::uint32_t(deferred_.operations.size() - 1), operation.top, operation.bottom);
}

// A fill right after a copy (a block's outline) or after fills of the same pixel joins that
// operation: it is done in each row after what came before it in that row, so the pixels are
// those of the two apart.
void MemorySurface::RecordFill(PixelArea area, std::uint32_t pixel) {
  if (!deferred_.operations.empty()) {
    Operation& last = deferred_.operations.back();
    if (last.fillCount < last.fills.size() && (last.fillCount == 0 || last.pixel == pixel)) {
      last.fills[last.fillCount++] = area;
      last.pixel = pixel;
      // The bands it did not touch yet; it is the latest operation, so it goes last in each.
      const std::int32_t top = std::min(last.top, area.y);
      const std::int32_t bottom = std::max(last.bottom, area.y + area.height);
      const std::uint32_t index = std::uint32_t(deferred_.operations.size() - 1);
      const std::int32_t firstBand = last.top / kBandRows;
      const std::int32_t lastBand = (last.bottom - 1) / kBandRows;
      if (top < firstBand * kBandRows) AddToBands(index, top, firstBand * kBandRows);
      if (bottom > (lastBand + 1) * kBandRows)
        AddToBands(index, (lastBand + 1) * kBandRows, bottom);
      last.top = top;
      last.bottom = bottom;
      return;
    }
  }
  Operation operation{nullptr, {}, 0, 0, area.y, area.y + area.height, pixel, 1, {}};
  operation.fills[0] = area;
  Record(operation);
}

const std::vector<std::uint32_t>& MemorySurface::Band(std::int32_t top) const {
  static const std::vector<std::uint32_t> kNone;
  const std::size_t band = std::size_t(top / kBandRows);
  return band < deferred_.bands.size() ? deferred_.bands[band] : kNone;
}

// A band of rows at a time, so that what a frame writes stays in the cache until it is done: the
// band gets the fill, then each operation's rows inside it, in the order they were asked for.
void MemorySurface::Settle() const {
  if (!deferred_.pending) return;
  deferred_.pending = false;
  const Rows rows{bitmap_.pixels.data(), 0, std::size_t(bitmap_.width)};
  for (std::int32_t top = 0; top < bitmap_.height; top += kBandRows)
    SettleBand(top, std::min(bitmap_.height, top + kBandRows), Band(top), rows);
  Forget();
}

void MemorySurface::DrawInto(PixelArea area, std::uint32_t* to, std::size_t stride) const {
  if (deferred_.pending && area.x == 0 && area.width == bitmap_.width) {
    const Rows rows{to, area.y, stride};
    const std::int32_t end = area.y + area.height;
    for (std::int32_t top = area.y; top < end; top = (top / kBandRows + 1) * kBandRows)
      SettleBand(top, std::min(end, (top / kBandRows + 1) * kBandRows), Band(top), rows);
    return;
  }
  Settle();
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(to + std::size_t(j) * stride, bitmap_.Row(area.y + j) + area.x,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

// Each operation's rows in the band: first its copy's, then its fills' pixels in those rows while
// they are still in the cache. Filling only between a row's copies, skipping copied rows that a
// fill covers, or writing an outline's pixels between the row copies all measured slower.
void MemorySurface::SettleBand(std::int32_t top, std::int32_t bottom,
                               const std::vector<std::uint32_t>& band, const Rows& rows) const {
  for (std::int32_t y = top; y < bottom; ++y)
    FillRow(rows(y), std::size_t(bitmap_.width), deferred_.pixel);
  for (std::uint32_t index : band) {
    const Operation& operation = deferred_.operations[index];
    const std::int32_t first = std::max(top, operation.top);
    const std::int32_t last = std::min(bottom, operation.bottom);
    if (const MemorySurface* source = operation.source) {
      const PixelArea& to = operation.to;
      const std::size_t bytes = std::size_t(to.width) * sizeof(std::uint32_t);
      for (std::int32_t y = std::max(first, to.y); y < std::min(last, to.y + to.height); ++y)
        std::memcpy(rows(y) + to.x,
                    source->bitmap_.Row(operation.fromY + y - to.y) + operation.fromX, bytes);
    }
    for (const PixelArea& fill : std::span(operation.fills).first(operation.fillCount)) {
      const std::int32_t y0 = std::max(first, fill.y), y1 = std::min(last, fill.y + fill.height);
      for (std::int32_t y = y0; y < y1; ++y) {
        if (fill.width == 1)
          rows(y)[fill.x] = operation.pixel;
        else
          FillRow(rows(y) + fill.x, std::size_t(fill.width), operation.pixel);
      }
    }
  }
}

void MemorySurface::CopyFrom(const Surface& source, PixelArea from, std::int32_t x,
                             std::int32_t y) {
  const MemorySurface& other = static_cast<const MemorySurface&>(source);
  other.Settle();  // within one surface, too: the copy may read what is still to be filled
  SettleReaders();
  if (&other != this && Recording()) {
    Record({&other, {x, y, from.width, from.height}, from.x, from.y, y, y + from.height, 0, 0, {}});
    return;
  }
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
}

// One row filled, then copied down: memcpy keeps pace with memory where a pixel loop does not.
void MemorySurface::Fill(std::span<const PixelArea> areas, std::uint32_t pixel) {
  SettleReaders();
  for (const PixelArea& area : areas) {
    if (area.width <= 0 || area.height <= 0) continue;
    if (Covers(area, bitmap_.width, bitmap_.height)) {
      // Whatever was drawn or recorded before is covered now.
      Forget();
      deferred_.pending = true;
      deferred_.pixel = pixel;
      continue;
    }
    if (Recording()) {
      RecordFill(area, pixel);
      continue;
    }
    std::uint32_t* first = bitmap_.Row(area.y) + area.x;
    FillRow(first, std::size_t(area.width), pixel);
    std::size_t bytes = std::size_t(area.width) * sizeof(std::uint32_t);
    for (std::int32_t row = 1; row < area.height; ++row)
      std::memcpy(bitmap_.Row(area.y + row) + area.x, first, bytes);
  }
}

void MemorySurface::ReadPixels(PixelArea area, std::uint32_t* pixels) const {
  Settle();
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(pixels + std::size_t(j) * area.width, bitmap_.Row(area.y + j) + area.x,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

void MemorySurface::WritePixels(PixelArea area, const std::uint32_t* pixels) {
  Settle();
  SettleReaders();
  for (std::int32_t j = 0; j < area.height; ++j)
    std::memcpy(bitmap_.Row(area.y + j) + area.x, pixels + std::size_t(j) * area.width,
                std::size_t(area.width) * sizeof(std::uint32_t));
}

}  // namespace platform::portable
