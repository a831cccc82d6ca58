// The session's idle time as the desktop tells it: what `tessary --idle` waits on before it runs
// the saver. A display backend offers one beside its display (the Wayland compositor's idle
// protocol or GNOME's idle monitor; X11's screen-saver extension).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform::portable {

class IdleSource {
 public:
  virtual ~IdleSource() = default;

  // Starts a wait for `idleMs` of idle time, counted from now. With `afterActivity` only an idle
  // time that follows input from now on counts (after a saver that failed: not again until the
  // user has come back and gone again).
  virtual void Arm(std::uint32_t idleMs, bool afterActivity) = 0;

  struct Check {
    bool idle = false;                 // the wait armed last is over
    std::optional<int> askAgainMs;     // ask again after this long even if nothing is readable
    std::optional<std::string> fault;  // the source went (the compositor or the bus ended)
  };
  // After Arm, and whenever Descriptor() was readable or askAgainMs passed.
  virtual Check Poll() = 0;
  // Readable when something may have changed; -1 when the source is only asked.
  virtual int Descriptor() const = 0;
};

}  // namespace platform::portable
