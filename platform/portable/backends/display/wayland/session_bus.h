// The D-Bus session bus through GIO, for the desktop portal and GNOME's idle monitor.
#pragma once

#include <unistd.h>

#include <string>

typedef struct _GDBusConnection GDBusConnection;

namespace platform::portable::wayland {

// A reference to the session bus, or null with the reason. GIO reads the bus on a thread of its
// own, made here with every signal blocked: the end signals and the ends of children are read
// through a signalfd by whoever waits for them, and a thread that let them through would take
// them away.
GDBusConnection* SessionBus(std::string& whyNot);

// Held while a desktop service is waited for: the display wait's alarm is for the compositor,
// which has answered by then, and a service has a deadline of its own whose silence must not be
// told as the compositor's. The alarm resumes with what was left of it.
class HeldDisplayAlarm {
 public:
  HeldDisplayAlarm() : left_(alarm(0)) {}
  ~HeldDisplayAlarm() {
    if (left_) alarm(left_);
  }
  HeldDisplayAlarm(const HeldDisplayAlarm&) = delete;
  HeldDisplayAlarm& operator=(const HeldDisplayAlarm&) = delete;

 private:
  unsigned left_;
};

}  // namespace platform::portable::wayland
