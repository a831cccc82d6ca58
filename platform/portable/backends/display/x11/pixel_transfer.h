// Pixels between client memory and a drawable of the server: through shared memory when the
// pixels lie in one of its segments, through the connection otherwise.
#pragma once

#include <cstdint>

#include "platform/portable/backends/display/x11/connection.h"
#include "platform/portable/backends/display/x11/shared_memory.h"
#include "platform/portable/seams/surface.h"

namespace platform::portable::x11 {

struct Transfer {
  const Connection& connection;
  SharedMemory* shared;  // null without MIT-SHM
};

// `pixels` are 0x00RRGGBB, `area.width` a row, as the surfaces pass them.
void PutPixels(const Transfer& transfer, Drawable drawable, GC gc, PixelArea area,
               const std::uint32_t* pixels);
void GetPixels(const Transfer& transfer, Drawable drawable, PixelArea area, std::uint32_t* pixels);

}  // namespace platform::portable::x11
