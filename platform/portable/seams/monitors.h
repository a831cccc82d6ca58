// The monitors of a display, for the Linux program that runs one saver per monitor: which there
// are, when they change, and whether a saver already runs on the display. A display backend
// implements it beside its Display; the program's supervisor (app/linux/supervisor.h) reads it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/portable/seams/surface.h"

namespace platform::portable {

// One monitor: a part of the display that shows a picture of its own.
struct Monitor {
  // The display's own name for it (a RandR monitor's name, a Wayland output's name); "screen"
  // when the display is one screen with no monitors of its own.
  std::string name;
  // Where it lies on the display, in the display's pixels (X11: root coordinates; Wayland: the
  // compositor's layout, the size in the output's own pixels).
  PixelArea area;
  // The one that takes the input: the display's primary monitor, else the first.
  bool primary = false;
  bool operator==(const Monitor&) const = default;
};

class MonitorSource {
 public:
  virtual ~MonitorSource() = default;

  // Makes this process the display's one saver for as long as the source lives; the claim
  // lapses by itself when the process ends, however it ends (X11: a selection owned per screen;
  // Wayland: a lock in $XDG_RUNTIME_DIR per compositor socket). False: another saver holds it,
  // or, when ClaimRefusal() says why, what the claim is made with is not to be trusted. A claim
  // that cannot be made for another reason counts as made: the saver runs.
  virtual bool ClaimSaver() = 0;
  virtual std::optional<std::string> ClaimRefusal() const { return std::nullopt; }

  // The monitors now, never none: without monitors of its own the display is one screen.
  // Exactly one is primary. Areas that equal another's (mirrored outputs) are left out.
  virtual std::vector<Monitor> Monitors() = 0;

  // Whether the monitors are parts of one picture, so that monitors that overlap show the same
  // pixels and a cover on one is seen on the other (X11's root); false where each monitor has a
  // picture and covers of its own (Wayland's outputs).
  virtual bool MonitorsShareOnePicture() const { return true; }

  // Readable when the monitors may have changed (a monitor added, removed, moved or resized);
  // -1 when they never change.
  virtual int ChangeDescriptor() = 0;
  // Reads what made the descriptor readable without waiting; true when Monitors() may now
  // give another answer.
  virtual bool TakeChanges() = 0;
};

}  // namespace platform::portable
