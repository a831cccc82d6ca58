/*
 * Pins down the random sequence: its range and step, that every new object starts the same draws
 * again, its first six values and its rough evenness.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "common/random_sequence.h"

namespace {

TEST(RandomSequence, DrawsAreMultiplesOfTwoToTheMinus24InTheUnitInterval) {
  common::RandomSequence sequence;
  for (int i = 0; i < 100000; ++i) {
    float u = sequence.Next();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    // 16777216 is 2^24. The product is exact in a double, so any fraction left means the draw was
    // no multiple of 2^-24.
    double scaled = double(u) * 16777216.0;
    ASSERT_EQ(scaled, std::floor(scaled)) << "draw " << i;
  }
}

TEST(RandomSequence, EverySequenceRepeatsTheSameDraws) {
  common::RandomSequence first, second;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(first.Next(), second.Next());
}

TEST(RandomSequence, FirstDrawsAreTheSameOnEveryTarget) {
  // Both targets must draw exactly these values (in units of 2^-24): the saver's motion
  // depends on them.
  const std::uint32_t expected[] = {2201173, 3902500, 11042923, 7374406, 5515201, 3312780};
  common::RandomSequence sequence;
  for (std::uint32_t units : expected) EXPECT_EQ(sequence.Next(), float(units) / 16777216.0f);
}

TEST(RandomSequence, IsRoughlyUniform) {
  common::RandomSequence sequence;
  int buckets[7] = {};
  const int draws = 70000;
  // The highest draw, 1 - 2^-24, gives just under 7, so the index stays within 0 to 6.
  for (int i = 0; i < draws; ++i) ++buckets[int(7 * double(sequence.Next()))];
  for (int count : buckets) EXPECT_NEAR(count, draws / 7, draws / 70);
}

}  // namespace
