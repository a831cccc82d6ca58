// The block counts the saver can use. The registry may hold anything (the user can edit the
// key), so every count is brought into range here, in one place, before the grid is built:
//  - a count below 1 (stored, or read from a value of another type or size) or beyond 32767
//    (no 16-bit count) is replaced by its default: 9 columns; rows derived from the columns;
//  - a count is at most the screen's size in pixels on its axis, so that no block is less than
//    one pixel and the grid is never larger than the screen's pixel count;
//  - a derived row count below 1 (3 columns on a screen more than three times wider than
//    high) becomes 1.
#pragma once

#include <cstdint>

#include "common/screen_size.h"

namespace settings {

inline constexpr std::int32_t kDefaultColumns = 9;

struct BlockCounts {
  std::int16_t columns;
  std::int16_t rows;
};

// The floor of (height / width * columns) in double precision: the row count that keeps the
// blocks about as high as wide. The screen's size in twips; may be 0 or negative.
std::int32_t DerivedRows(double widthTwips, double heightTwips, std::int32_t columns);

std::int16_t UsableColumns(std::int32_t stored, const common::PixelSize& screen);
// `derived`: the default row count for the usable columns.
std::int16_t UsableRows(std::int32_t stored, std::int32_t derived, const common::PixelSize& screen);

}  // namespace settings
