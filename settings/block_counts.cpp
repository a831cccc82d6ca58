#include "settings/block_counts.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace settings {
namespace {

constexpr std::int32_t kMostBlocks = std::numeric_limits<std::int16_t>::max();

// A count in 1..min(axis length, 32767); a screen of no size still gets one block.
std::int16_t Capped(std::int32_t count, std::int32_t axisPixels) {
  std::int32_t most = std::clamp(axisPixels, 1, kMostBlocks);
  return static_cast<std::int16_t>(std::clamp(count, 1, most));
}

// Below 1 a count means nothing, and beyond the 16-bit counts it is no count the saver could
// hold; either way it is taken as not stored.
bool Meaningless(std::int32_t stored) {
  return stored < 1 || stored > kMostBlocks;
}

}  // namespace

std::int32_t DerivedRows(double widthTwips, double heightTwips, std::int32_t columns) {
  double rows = std::floor(heightTwips / widthTwips * columns);
  if (std::isnan(rows)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(std::clamp(rows, lowest, highest));
}

std::int16_t UsableColumns(std::int32_t stored, const common::PixelSize& screen) {
  return Capped(Meaningless(stored) ? kDefaultColumns : stored, screen.width);
}

std::int16_t UsableRows(std::int32_t stored, std::int32_t derived,
                        const common::PixelSize& screen) {
  return Capped(Meaningless(stored) ? derived : stored, screen.height);
}

}  // namespace settings
