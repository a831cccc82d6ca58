/*
 * Holds input in arrival order between the display that pushes it and the program that takes it.
 */
#include "platform/portable/backends/display/common/input_queue.h"

#include <algorithm>

#include "platform/constants.h"

namespace platform::portable::display_common {

void InputQueue::Push(const InputEvent& event) {
  if (event.message == WM_MOUSEMOVE) {
    auto waiting = std::ranges::find(waiting_, WM_MOUSEMOVE, &InputEvent::message);
    // The newer move takes the older one's place in line, ahead of anything pushed between them.
    if (waiting != waiting_.end()) {
      *waiting = event;
      return;
    }
  }
  waiting_.push_back(event);
}

std::optional<InputEvent> InputQueue::Take() {
  if (waiting_.empty()) return std::nullopt;
  InputEvent event = waiting_.front();
  waiting_.pop_front();
  return event;
}

}  // namespace platform::portable::display_common
