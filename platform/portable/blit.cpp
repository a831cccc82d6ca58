#include <algorithm>
#include <cstring>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/gdi_table.h"

namespace platform {

// Copies the part of the rectangle that lies inside both bitmaps; destination pixels whose source
// lies outside the source bitmap keep their value. A negative width or height copies nothing and
// succeeds: the portable layer neither mirrors nor shifts the rectangle.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rasterOperation) {
  using portable::Bitmap;
  if (rasterOperation != SRCCOPY) return 0;
  Bitmap* to = portable::gdi::SurfaceOf(destination);
  Bitmap* from = portable::gdi::SurfaceOf(source);
  if (!to || !from) return 0;

  // Offsets into the requested rectangle that land inside both bitmaps.
  std::int64_t i0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(sourceX)});
  std::int64_t j0 = std::max<std::int64_t>({0, -std::int64_t(y), -std::int64_t(sourceY)});
  std::int64_t i1 = std::min<std::int64_t>(
      {width, std::int64_t(to->width) - x, std::int64_t(from->width) - sourceX});
  std::int64_t j1 = std::min<std::int64_t>(
      {height, std::int64_t(to->height) - y, std::int64_t(from->height) - sourceY});
  if (i1 <= i0 || j1 <= j0) return 1;

  std::size_t bytes = std::size_t(i1 - i0) * sizeof(std::uint32_t);
  auto copyRow = [&](std::int64_t j) {
    std::memmove(to->Row(std::int32_t(y + j)) + (x + i0),
                 from->Row(std::int32_t(sourceY + j)) + (sourceX + i0), bytes);
  };
  // Within one bitmap, a copy downwards must start at the bottom so no row is read after it is
  // overwritten; memmove takes care of overlap inside a row.
  if (to == from && y > sourceY) {
    for (std::int64_t j = j1 - 1; j >= j0; --j) copyRow(j);
  } else {
    for (std::int64_t j = j0; j < j1; ++j) copyRow(j);
  }
  return 1;
}

}  // namespace platform
