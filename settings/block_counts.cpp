#include "settings/block_counts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "settings/variant_value.h"

namespace settings {
namespace {

constexpr std::int32_t kMost16Bit = std::numeric_limits<std::int16_t>::max();

// A whole number held at the nearer end of the 32-bit range.
std::int32_t HeldToLong(double whole) {
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(whole, lowest, highest));
}

// The most blocks that fit along an axis of this many pixels; a screen of no size still gets one.
std::int32_t MostAlong(std::int32_t axisPixels) {
  return std::clamp(axisPixels / kSmallestBlock, 1, kMost16Bit);
}

std::int32_t MostRows(std::int32_t columns, const ScreenShape& screen) {
  return std::max(1, std::min(MostAlong(screen.pixels.height), kMostBlocks / columns));
}

// The columns before the screen's limits: no count takes the default.
std::int32_t ColumnsAsStored(StoredCount stored) {
  return stored && *stored >= 1 ? *stored : kDefaultColumns;
}

std::int32_t RowsFor(StoredCount stored, std::int32_t columns, const ScreenShape& screen) {
  std::int32_t rows = stored && *stored >= 1
                          ? *stored
                          : DerivedRows(screen.widthTwips, screen.heightTwips, columns);
  return std::clamp(rows, 1, MostRows(columns, screen));
}

// The most columns whose grid, with the rows derived from them, stays within kMostBlocks. More
// columns never mean fewer rows, so the grid grows with the columns: a binary search finds it.
std::int32_t MostColumns(const ScreenShape& screen) {
  auto fits = [&](std::int32_t columns) {
    std::int32_t rows = std::clamp(DerivedRows(screen.widthTwips, screen.heightTwips, columns), 1,
                                   MostAlong(screen.pixels.height));
    return std::int64_t{columns} * rows <= kMostBlocks;
  };
  std::int32_t low = 1, high = std::min(MostAlong(screen.pixels.width), kMostBlocks);
  while (low < high) {
    std::int32_t middle = low + (high - low + 1) / 2;
    if (fits(middle))
      low = middle;
    else
      high = middle - 1;
  }
  return low;
}

}  // namespace

std::int32_t DerivedRows(double widthTwips, double heightTwips, std::int32_t columns) {
  double rows = std::floor(heightTwips / widthTwips * columns);
  if (std::isnan(rows)) return 0;
  return HeldToLong(rows);
}

std::int16_t UsableColumns(StoredCount stored, const ScreenShape& screen) {
  return static_cast<std::int16_t>(std::clamp(ColumnsAsStored(stored), 1, MostColumns(screen)));
}

std::int16_t UsableRows(StoredCount stored, std::int16_t columns, const ScreenShape& screen) {
  return static_cast<std::int16_t>(RowsFor(stored, std::max<std::int32_t>(columns, 1), screen));
}

BlockCounts UsableCounts(StoredCount columns, StoredCount rows, const ScreenShape& screen) {
  BlockCounts counts{};
  counts.columns = UsableColumns(columns, screen);
  counts.rows = UsableRows(rows, counts.columns, screen);
  return counts;
}

std::int16_t DialogColumns(StoredCount columns) {
  return static_cast<std::int16_t>(
      std::clamp<std::int32_t>(ColumnsAsStored(columns), kFewestChosenColumns, kMostChosenColumns));
}

StoredCount CountInText(const std::string& text) {
  std::optional<double> number = NumberInText(text);
  if (!number || !std::isfinite(*number) || std::floor(*number) != *number) return std::nullopt;
  return HeldToLong(*number);
}

}  // namespace settings
