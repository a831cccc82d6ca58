// Input waiting for the program. Pointer motion is coalesced as Windows does: at most one
// WM_MOUSEMOVE waits at a time, carrying the latest position.
#pragma once

#include <deque>
#include <optional>

#include "platform/portable/seams/display.h"

namespace platform::portable::display_common {

class InputQueue {
 public:
  void Push(const InputEvent& event);
  std::optional<InputEvent> Take();
  bool Empty() const { return waiting_.empty(); }

 private:
  std::deque<InputEvent> waiting_;
};

}  // namespace platform::portable::display_common
