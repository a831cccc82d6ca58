// A bitmap of 32-bit pixels in memory: the reference surface of the portable drawing code.
#pragma once

#include <cstdint>
#include <memory_resource>
#include <vector>

namespace platform::portable {

struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Row-major, each 0x00RRGGBB. The memory may be another's than the heap: a display can lend
  // memory that its server reads directly.
  std::pmr::vector<std::uint32_t> pixels;

  Bitmap() = default;
  Bitmap(std::int32_t w, std::int32_t h,
         std::pmr::memory_resource* memory = std::pmr::get_default_resource())
      : width(w), height(h), pixels(std::size_t(w) * h, memory) {}

  std::uint32_t* Row(std::int32_t y) { return pixels.data() + std::size_t(y) * width; }
  const std::uint32_t* Row(std::int32_t y) const { return pixels.data() + std::size_t(y) * width; }
};

}  // namespace platform::portable
