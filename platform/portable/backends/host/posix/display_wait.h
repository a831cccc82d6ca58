// Opening a display is the one wait on a server before anything is on the screen. A server that
// takes the connection and never answers would hold the program for good, deaf to signals, as
// the display library reads on through them: while a DisplayWait lives, SIGTERM, SIGINT and
// SIGHUP end the program at once with status 0, as they end a run (nothing needs restoring yet;
// a signal the program was started with ignored stays ignored), and a server silent for `seconds`
// ends it with one line and status 1.
#pragma once

#include <signal.h>

#include <string>

namespace platform::portable {

inline constexpr unsigned kDisplayAnswerSeconds = 5;

class DisplayWait {
 public:
  explicit DisplayWait(const std::string& displayName, unsigned seconds = kDisplayAnswerSeconds);
  ~DisplayWait();
  DisplayWait(const DisplayWait&) = delete;
  DisplayWait& operator=(const DisplayWait&) = delete;

 private:
  struct sigaction saved_[4];
};

}  // namespace platform::portable
