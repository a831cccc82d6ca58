#include <algorithm>
#include <cstring>

#include "platform/gdi.h"
#include "platform/portable/gdi_table.h"

namespace platform {
namespace {

using namespace portable::gdi;
using portable::Bitmap;

// Wide coordinates so that right - 1 or a far-off edge cannot overflow.
struct Span {
  std::int64_t begin;
  std::int64_t end;  // exclusive
  bool Empty() const { return end <= begin; }
};

Span Clip(std::int64_t begin, std::int64_t end, std::int64_t size) {
  return {std::max<std::int64_t>(begin, 0), std::min<std::int64_t>(end, size)};
}

// A 32-bit pattern has no memset; a plain loop is not vectorised at every optimisation level, so
// the row is grown by copying what is already filled onto the rest, doubling each time.
void FillRow(Bitmap& bitmap, std::int64_t y, Span x, std::uint32_t pixel) {
  std::uint32_t* row = bitmap.Row(std::int32_t(y)) + x.begin;
  std::size_t count = std::size_t(x.end - x.begin);
  constexpr std::size_t kSeed = 16;
  std::fill_n(row, std::min(count, kSeed), pixel);
  for (std::size_t filled = kSeed; filled < count;) {
    std::size_t chunk = std::min(filled, count - filled);
    std::memcpy(row + filled, row, chunk * sizeof(std::uint32_t));
    filled += chunk;
  }
}

// One row filled, then copied down: memcpy keeps pace with memory where a pixel loop does not.
void FillArea(Bitmap& bitmap, Span x, Span y, std::uint32_t pixel) {
  if (x.Empty() || y.Empty()) return;
  FillRow(bitmap, y.begin, x, pixel);
  const std::uint32_t* first = bitmap.Row(std::int32_t(y.begin)) + x.begin;
  std::size_t bytes = std::size_t(x.end - x.begin) * sizeof(std::uint32_t);
  for (std::int64_t row = y.begin + 1; row < y.end; ++row)
    std::memcpy(bitmap.Row(std::int32_t(row)) + x.begin, first, bytes);
}

struct Target {
  Bitmap* bitmap = nullptr;
  BrushPaint paint;
};

Target Resolve(HDC dc, HBRUSH brush) {
  Target target{SurfaceOf(dc), {}};
  if (target.bitmap) target.paint = ResolveBrush(brush);
  return target;
}

}  // namespace

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target target = Resolve(dc, brush);
  if (!rect || !target.bitmap || !target.paint.valid) return 0;
  if (!target.paint.pixel) return 1;
  Bitmap& bitmap = *target.bitmap;
  FillArea(bitmap, Clip(rect->left, rect->right, bitmap.width),
           Clip(rect->top, rect->bottom, bitmap.height), *target.paint.pixel);
  return 1;
}

int FrameRect(HDC dc, const RECT* rect, HBRUSH brush) {
  Target target = Resolve(dc, brush);
  if (!rect || !target.bitmap || !target.paint.valid) return 0;
  if (!target.paint.pixel) return 1;
  Bitmap& bitmap = *target.bitmap;
  std::uint32_t pixel = *target.paint.pixel;
  // The border's own pixels, inclusive: the rectangle's first and last columns and rows.
  std::int64_t left = rect->left, right = std::int64_t(rect->right) - 1;
  std::int64_t top = rect->top, bottom = std::int64_t(rect->bottom) - 1;
  if (right < left || bottom < top) return 1;

  Span across = Clip(left, right + 1, bitmap.width);
  FillArea(bitmap, across, Clip(top, top + 1, bitmap.height), pixel);
  if (bottom != top) FillArea(bitmap, across, Clip(bottom, bottom + 1, bitmap.height), pixel);

  Span down = Clip(top + 1, bottom, bitmap.height);
  bool leftShown = left >= 0 && left < bitmap.width;
  bool rightShown = right != left && right >= 0 && right < bitmap.width;
  for (std::int64_t y = down.begin; y < down.end; ++y) {
    std::uint32_t* row = bitmap.Row(std::int32_t(y));
    if (leftShown) row[left] = pixel;
    if (rightShown) row[right] = pixel;
  }
  return 1;
}

}  // namespace platform
