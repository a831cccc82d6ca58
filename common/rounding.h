#pragma once

#include <cstdint>

namespace common {

// Nearest integer, an exact half to the even neighbour (799.5 -> 800, 800.5 -> 800).
// Values beyond the 32-bit range saturate rather than overflow.
std::int32_t RoundHalfEven(double value);

}  // namespace common
