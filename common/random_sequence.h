#pragma once

#include <cstdint>

namespace common {

// A 32-bit linear congruential sequence from a fixed state. Only its top 24 bits are used, so
// each draw is an exact multiple of 2^-24 in [0, 1) and both targets draw the same values.
class RandomSequence {
 public:
  static constexpr std::uint32_t kInitialState = 0x0050000Bu;

  float Next();

 private:
  std::uint32_t state_ = kInitialState;
};

}  // namespace common
