// Memory for bitmaps that starts on a page of its own: block copies run at full speed only when
// the rows of source and target lie alike, and memory of this kind is given back to the system
// when freed, so a bitmap never drawn on costs nothing resident.
#pragma once

#include <memory_resource>

namespace platform::portable {

std::pmr::memory_resource* PageMemory();

}  // namespace platform::portable
