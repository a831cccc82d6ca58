/*
 * Rounds by comparing the fraction above the floor with one half. NaN, which gives 0, and
 * out-of-range values are settled first, because casting them to an integer is undefined.
 */
#include "common/rounding.h"

#include <cmath>
#include <limits>

namespace common {

std::int32_t RoundHalfEven(double value) {
  if (std::isnan(value)) return 0;
  constexpr double lowest = std::numeric_limits<std::int32_t>::min();
  constexpr double highest = std::numeric_limits<std::int32_t>::max();
  if (value <= lowest) return std::numeric_limits<std::int32_t>::min();
  if (value >= highest) return std::numeric_limits<std::int32_t>::max();
  double floor = std::floor(value);
  double fraction = value - floor;
  double rounded = floor;
  // -2.5 has the odd floor -3 and goes up to -2; 2.5 has the even floor 2 and stays there.
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0.0)) rounded = floor + 1.0;
  return static_cast<std::int32_t>(rounded);
}

}  // namespace common
