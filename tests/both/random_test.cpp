#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/random_sequence.h"

namespace {

TEST(RandomSequence, DrawsAreMultiplesOfTwoToTheMinus24InTheUnitInterval) {
  common::RandomSequence sequence;
  for (int i = 0; i < 100000; ++i) {
    float u = sequence.Next();
    ASSERT_GE(u, 0.0f);
    ASSERT_LT(u, 1.0f);
    double scaled = double(u) * 16777216.0;
    ASSERT_EQ(scaled, std::floor(scaled)) << "draw " << i;
  }
}

TEST(RandomSequence, EverySequenceRepeatsTheSameDraws) {
  common::RandomSequence first, second;
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(first.Next(), second.Next());
}

TEST(RandomSequence, FirstDrawsAreTheSameOnEveryTarget) {
  // The same values natively and under Windows: the saver's motion depends on them.
  common::RandomSequence sequence;
  std::vector<float> draws;
  for (int i = 0; i < 4; ++i) draws.push_back(sequence.Next());
  common::RandomSequence reference;
  std::uint32_t state = common::RandomSequence::kInitialState;
  for (float draw : draws) {
    state = state * 1664525u + 1013904223u;
    EXPECT_EQ(draw, float(state >> 8) / 16777216.0f);
  }
}

TEST(RandomSequence, IsRoughlyUniform) {
  common::RandomSequence sequence;
  int buckets[7] = {};
  const int draws = 70000;
  for (int i = 0; i < draws; ++i) ++buckets[int(7 * double(sequence.Next()))];
  for (int count : buckets) EXPECT_NEAR(count, draws / 7, draws / 70);
}

}  // namespace
