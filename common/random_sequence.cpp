/*
 * Advances the state modulo 2^32, then scales 24 bits, which a float holds exactly.
 */
#include "common/random_sequence.h"

namespace common {

float RandomSequence::Next() {
  state_ = state_ * 1664525u + 1013904223u;
  return static_cast<float>(state_ >> 8) * (1.0f / 16777216.0f);
}

}  // namespace common
