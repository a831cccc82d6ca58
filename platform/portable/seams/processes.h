// The processes a program starts of itself and waits for, with the end signals it is sent read
// as events instead of handled, and the clock its waits are measured on: what the Linux
// program's supervisor needs from the system. The posix host implements it
// (backends/host/posix/child_processes.*); the supervisor's tests fake it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::portable {

class Processes {
 public:
  virtual ~Processes() = default;

  // Starts this program again with `arguments` (the program first) and the environment with
  // `variables` set. The process id, or nothing with the reason.
  virtual std::optional<int> Start(
      const std::vector<std::string>& arguments,
      const std::vector<std::pair<std::string, std::string>>& variables, std::string& whyNot) = 0;
  virtual void Terminate(int pid) = 0;  // asks it to end (SIGTERM)
  virtual void Kill(int pid) = 0;       // ends it at once (SIGKILL)

  struct Ended {
    int pid;
    int exitCode;  // the exit status; 128 + the signal for a child a signal ended
    int signal;    // the signal that ended it, else 0
  };
  struct Events {
    std::vector<Ended> ended;  // children that ended, reaped
    bool endAsked = false;     // SIGTERM, SIGINT or SIGHUP came
    bool readable = false;     // `descriptor` is readable
  };
  // Waits until something of the above happens, or `timeoutMs` passed (none: no limit).
  virtual Events Wait(int descriptor, std::optional<int> timeoutMs) = 0;

  // Milliseconds on a clock that never goes back, the one Wait's timeouts pass on.
  virtual std::int64_t NowMs() = 0;
};

}  // namespace platform::portable
