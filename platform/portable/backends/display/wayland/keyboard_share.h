// Where covers are windows (no layer-shell: GNOME), the compositor gives the keyboard to the cover
// shown last, so it may move from one output's saver to another's. Each saver that gets the
// keyboard says so in a file of the runtime folder, and one that loses it asks the file, a moment
// later, whether another saver of the same run took it: only a keyboard no saver took is focus
// lost.
#pragma once

#include <cstdint>
#include <string>

namespace platform::portable::wayland {

class KeyboardShare {
 public:
  // The savers of one run share `runId` (their supervisor's process).
  KeyboardShare(std::string path, long runId, long saverId);
  void Took(std::uint64_t nowMs);
  // Another saver of the run took the keyboard at `sinceMs` or later.
  bool TakenByAnotherSince(std::uint64_t sinceMs) const;

 private:
  std::string path_;
  long runId_;
  long saverId_;
};

// Of the runtime folder and the compositor; empty when there is no runtime folder.
std::string KeyboardSharePath();

}  // namespace platform::portable::wayland
