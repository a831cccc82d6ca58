// A bitmap of 32-bit pixels in memory: the reference surface of the portable drawing code.
#pragma once

#include <cstdint>
#include <vector>

namespace platform::portable {

struct Bitmap {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint32_t> pixels;  // row-major, each 0x00RRGGBB

  Bitmap() = default;
  Bitmap(std::int32_t w, std::int32_t h) : width(w), height(h), pixels(std::size_t(w) * h) {}

  std::uint32_t* Row(std::int32_t y) { return pixels.data() + std::size_t(y) * width; }
  const std::uint32_t* Row(std::int32_t y) const { return pixels.data() + std::size_t(y) * width; }
};

}  // namespace platform::portable
