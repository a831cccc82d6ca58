// Processes the native program starts of itself and waits for, with the end signals it is sent
// read as events instead of handled: what the supervisor of a run of one saver per monitor needs
// from the system.
#pragma once

#include <signal.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform::portable {

class ChildProcesses {
 public:
  // From now on SIGTERM, SIGINT, SIGHUP and the ends of children are events of Wait() instead of
  // interrupting the process (SIGINT and SIGHUP ignored at the start stay ignored). One object
  // per process.
  ChildProcesses();
  ~ChildProcesses();
  // Keeps SIGTERM, SIGINT and SIGHUP waiting from now on, for the object made next; call it
  // where another handler still has them, so that none comes between the two.
  static void HoldEndSignals();
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // Starts this program again (its own executable) with `arguments` (the program first) and the
  // environment with `variables` set; it gets SIGTERM should this process die first. The
  // process id, or nothing with the reason.
  std::optional<int> Start(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& variables,
                           std::string& whyNot);
  void Terminate(int pid);  // SIGTERM
  void Kill(int pid);       // SIGKILL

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
  Events Wait(int descriptor, std::optional<int> timeoutMs);

 private:
  int signals_ = -1;
  sigset_t watched_;           // the signals taken as events
  struct sigaction saved_[3];  // the end signals' handlers before
};

}  // namespace platform::portable
