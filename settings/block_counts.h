// The block counts the saver uses, from whatever the registry holds (the user can edit the key).
// One rule, for the saver and for the dialog that shows its column count:
//  - a count of 1..40 stays as stored; rows that are not stored follow from the columns and the
//    screen's shape;
//  - a value that is no count (below 1, text that is no whole number, another type or size)
//    takes the default: 9 columns, rows derived from the columns;
//  - a count the saver cannot draw well is brought to the nearest one it can: every block keeps
//    at least one pixel of picture inside its outline, and a frame has at most kMostBlocks
//    blocks, so that it fits well inside the 50 ms tick.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "common/screen_size.h"

namespace settings {

inline constexpr std::int32_t kDefaultColumns = 9;
// The column counts the dialog offers.
inline constexpr std::int16_t kFewestChosenColumns = 3;
inline constexpr std::int16_t kMostChosenColumns = 40;
// A one-pixel outline on each side and one pixel of picture between.
inline constexpr std::int32_t kSmallestBlock = 3;
// Under Wine at 1920 x 1080 a frame costs about 6 ms and 5 us a block: 5000 blocks take about
// 30 ms of the 50 ms tick, room for a slower machine (bench/measure-saver).
inline constexpr std::int32_t kMostBlocks = 5000;

struct BlockCounts {
  std::int16_t columns;
  std::int16_t rows;
};

// The screen's size in pixels and in twips: the counts are limited by the one and the rows
// follow the shape of the other.
struct ScreenShape {
  common::PixelSize pixels;
  double widthTwips;
  double heightTwips;
};

// The floor of (height / width * columns) in double precision: the row count that keeps the
// blocks about as high as wide. The screen's size in twips; may be 0 or negative.
std::int32_t DerivedRows(double widthTwips, double heightTwips, std::int32_t columns);

// A stored count, or none where the value is missing or is no count.
using StoredCount = std::optional<std::int32_t>;

std::int16_t UsableColumns(StoredCount stored, const ScreenShape& screen);
std::int16_t UsableRows(StoredCount stored, std::int16_t columns, const ScreenShape& screen);
BlockCounts UsableCounts(StoredCount columns, StoredCount rows, const ScreenShape& screen);
// The dialog's starting value: the saver's columns as near as the dialog's range allows. It
// needs no screen (the dialog may run without a display): the saver's limits lie beyond 40
// columns on every screen at least 120 pixels wide and less than three times as high as wide.
std::int16_t DialogColumns(StoredCount columns);

// The count a text spells: a whole number ("20", "+20", "20.0", "2e1"), blanks around it
// allowed, one beyond 32 bits held at the nearer end; none for any other text.
StoredCount CountInText(const std::string& text);

}  // namespace settings
