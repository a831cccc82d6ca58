// Processes the native program starts of itself and waits for, with the end signals it is sent
// read through a signalfd instead of handled: the posix side of the supervisor's processes.
#pragma once

#include <signal.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/portable/seams/processes.h"

namespace platform::portable {

class ChildProcesses final : public Processes {
 public:
  // From now on SIGTERM, SIGINT, SIGHUP and the ends of children are events of Wait() instead of
  // interrupting the process (SIGINT and SIGHUP ignored at the start stay ignored). One object
  // per process. Children run `program` (a path). Null with the reason when the signals cannot
  // be read.
  static std::unique_ptr<ChildProcesses> Open(std::string program, std::string& whyNot);
  ~ChildProcesses() override;
  // Keeps SIGTERM, SIGINT and SIGHUP waiting from now on, for the object made next; call it
  // where another handler still has them, so that none comes between the two.
  static void HoldEndSignals();
  ChildProcesses(const ChildProcesses&) = delete;
  ChildProcesses& operator=(const ChildProcesses&) = delete;

  // The child starts with the end signals blocked, so that one sent before it runs the program
  // waits for the program's own handlers (which unblock them); it gets SIGTERM should this
  // process die first.
  std::optional<int> Start(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& variables,
                           std::string& whyNot) override;
  void Terminate(int pid) override;
  void Kill(int pid) override;
  Events Wait(int descriptor, std::optional<int> timeoutMs) override;
  std::int64_t NowMs() override;

 private:
  ChildProcesses(std::string program, int signals, const sigset_t& watched);

  std::string program_;
  int signals_;
  sigset_t watched_;           // the signals taken as events
  sigset_t childMask_;         // what a child starts with blocked
  struct sigaction saved_[3];  // the end signals' handlers before
};

// The file the program was started from, so that children run it again even under a wrapper
// (valgrind, the dynamic loader) whose image /proc/self/exe would name: argv[0] made absolute,
// or found on PATH as the shell found it. Nothing when neither names an executable file.
std::optional<std::string> ProgramFile(const std::string& argv0);

}  // namespace platform::portable
