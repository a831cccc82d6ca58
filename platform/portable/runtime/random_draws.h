// The run-time random sequence's state, for the headless device's reset and its test controls.
#pragma once

#include <vector>

namespace platform::portable {

// Back to the fixed initial state, with nothing queued.
void ResetRandomDraws();
// These draws come before the sequence goes on.
void QueueRandomDraws(const std::vector<float>& draws);

}  // namespace platform::portable
