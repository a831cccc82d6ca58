#include <algorithm>
#include <vector>

#include "platform/constants.h"
#include "platform/gdi.h"
#include "platform/portable/gdi/gdi_table.h"
#include "platform/portable/gdi/memory_surface.h"
#include "platform/portable/seams/backends.h"

namespace platform {

// Copies the part of the rectangle that lies inside both surfaces; destination pixels whose
// source lies outside the source surface keep their value. A negative width or height copies
// nothing and succeeds: the portable layer neither mirrors nor shifts the rectangle.
BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sourceX,
            int sourceY, DWORD rasterOperation) {
  using portable::PixelArea;
  if (rasterOperation != SRCCOPY) return 0;
  portable::gdi::DcTarget target = portable::gdi::TargetOf(destination);
  portable::Surface* to = target.surface;
  portable::Surface* from = portable::gdi::SurfaceOf(source);
  if (!to || !from) return 0;

  // Offsets into the requested rectangle that land inside both surfaces.
  std::int64_t i0 = std::max<std::int64_t>({0, -std::int64_t(x), -std::int64_t(sourceX)});
  std::int64_t j0 = std::max<std::int64_t>({0, -std::int64_t(y), -std::int64_t(sourceY)});
  std::int64_t i1 = std::min<std::int64_t>(
      {width, std::int64_t(to->Width()) - x, std::int64_t(from->Width()) - sourceX});
  std::int64_t j1 = std::min<std::int64_t>(
      {height, std::int64_t(to->Height()) - y, std::int64_t(from->Height()) - sourceY});
  if (i1 <= i0 || j1 <= j0) return 1;

  PixelArea read{std::int32_t(sourceX + i0), std::int32_t(sourceY + j0), std::int32_t(i1 - i0),
                 std::int32_t(j1 - j0)};
  PixelArea written{std::int32_t(x + i0), std::int32_t(y + j0), read.width, read.height};
  portable::MemorySurface* memorySource = portable::AsMemory(from);
  portable::MemorySurface* memoryTarget = portable::AsMemory(to);
  std::size_t stride = 0;
  std::uint32_t* direct = nullptr;
  if (to->Kind() == from->Kind()) {
    to->CopyFrom(*from, read, written.x, written.y);
  } else if (memorySource && (direct = to->PixelsToWrite(written, stride))) {
    // Composed where it is shown: the frame is written once.
    memorySource->DrawInto(read, direct, stride);
  } else if (memorySource && read.x == 0 && read.width == from->Width()) {
    // Whole rows of memory are already laid out as the pixels of the area: no copy between.
    to->WritePixels(written, memorySource->Pixels().Row(read.y));
  } else if (memoryTarget && written.x == 0 && written.width == to->Width()) {
    from->ReadPixels(read, memoryTarget->Pixels().Row(written.y));
  } else {
    std::vector<std::uint32_t> pixels(std::size_t(read.width) * read.height);
    from->ReadPixels(read, pixels.data());
    to->WritePixels(written, pixels.data());
  }
  if (target.display) portable::CurrentDisplay().ScreenDrawn(written);
  return 1;
}

}  // namespace platform
