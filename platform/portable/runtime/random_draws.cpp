/*
 * Hands out random numbers from one shared state, where queued draws go first, in the order they
 * were queued, and the sequence follows.
 */
#include "platform/portable/runtime/random_draws.h"

#include <deque>

#include "common/random_sequence.h"
#include "platform/runtime.h"

namespace platform {
namespace {

struct RandomDraws {
  common::RandomSequence sequence;
  std::deque<float> queued;  // a test's draws, taken before the sequence goes on
};

RandomDraws& Draws() {
  static RandomDraws draws;
  return draws;
}

}  // namespace

namespace portable {

void ResetRandomDraws() {
  Draws() = RandomDraws{};
}

void QueueRandomDraws(const std::vector<float>& draws) {
  Draws().queued.insert(Draws().queued.end(), draws.begin(), draws.end());
}

}  // namespace portable

float RandomDraw() {
  RandomDraws& draws = Draws();
  // The sequence stands still while queued draws last, so they do not shift the numbers after
  // them.
  if (draws.queued.empty()) return draws.sequence.Next();
  float draw = draws.queued.front();
  draws.queued.pop_front();
  return draw;
}

}  // namespace platform
