// What composing a frame of blocks must cost at least: every pixel of the frame written once,
// from the snapshot or the background colour (and the blocks' black outlines), straight into the
// buffer that is presented. The grid of the saver's cells moves as one, a few pixels each tick,
// so that nothing is drawn twice and every tick shows a new picture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace compose_stand_in {

struct Frame {
  std::uint32_t* pixels;
  std::size_t stride;  // pixels a row
  std::int32_t width;
  std::int32_t height;
};

inline void Run(std::uint32_t* row, std::int32_t from, std::int32_t to, std::uint32_t pixel) {
  if (to > from) std::fill(row + from, row + to, pixel);
}

// `snapshot`: width x height, a row per width; rows of cells as the saver derives them.
inline void Compose(const Frame& frame, const std::uint32_t* snapshot, std::int32_t columns,
                    std::int32_t rows, unsigned tick, std::uint32_t background) {
  constexpr std::uint32_t kBlack = 0;
  const std::int32_t w = frame.width, h = frame.height;
  const auto cellWidth = std::int32_t(std::lround(double(w) / columns));
  const auto cellHeight = std::int32_t(std::lround(double(h) / rows));
  const auto dx = std::int32_t(tick % 4), dy = std::int32_t(tick / 4 % 4);
  for (std::int32_t y = 0; y < h; ++y) {
    std::uint32_t* row = frame.pixels + std::size_t(y) * frame.stride;
    const std::int32_t sy = y - dy;  // the row in the grid
    if (sy < 0 || sy >= rows * cellHeight || sy >= h) {
      Run(row, 0, w, background);
      continue;
    }
    const std::int32_t inCell = sy % cellHeight;
    const bool across = inCell == 0 || inCell == cellHeight - 1;
    Run(row, 0, dx, background);
    std::int32_t x = dx;
    for (std::int32_t c = 0; c < columns && x < w; ++c) {
      const std::int32_t end = std::min(w, x + cellWidth), home = c * cellWidth;
      if (across) {
        Run(row, x, end, kBlack);
      } else {
        row[x] = kBlack;
        const std::int32_t inner = std::min(end, x + cellWidth - 1), source = home + 1;
        const std::int32_t count = std::min(inner - x - 1, w - source);
        if (count > 0)
          std::memcpy(row + x + 1,
                      snapshot + std::size_t(sy) * std::size_t(w) + std::size_t(source),
                      std::size_t(count) * sizeof(std::uint32_t));
        Run(row, x + 1 + std::max(count, 0), inner, background);
        if (inner < end) row[inner] = kBlack;
      }
      x = end;
    }
    Run(row, x, w, background);
  }
}

}  // namespace compose_stand_in
