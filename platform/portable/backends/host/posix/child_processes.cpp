#include "platform/portable/backends/host/posix/child_processes.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace platform::portable {
namespace {

// The end signals and the children's ends; SIGINT and SIGHUP that the program was started with
// ignored (nohup, a background job) stay ignored.
sigset_t Watched() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGCHLD}) {
    struct sigaction current {};
    sigaction(signal, nullptr, &current);
    if (signal != SIGTERM && signal != SIGCHLD && current.sa_handler == SIG_IGN) continue;
    sigaddset(&set, signal);
  }
  return set;
}

// The environment with the given variables set (replaced where present).
std::vector<std::string> Environment(
    const std::vector<std::pair<std::string, std::string>>& variables) {
  std::vector<std::string> entries;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    bool replaced = false;
    for (const auto& [name, value] : variables)
      replaced = replaced || (text.size() > name.size() && text.substr(0, name.size()) == name &&
                              text[name.size()] == '=');
    if (!replaced) entries.emplace_back(text);
  }
  for (const auto& [name, value] : variables) entries.push_back(name + "=" + value);
  return entries;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Never runs: the signal stays blocked and is read through the descriptor. Caught rather than
// left to the default, so that the process says it catches them.
void Unused(int) {}

constexpr int kEndSignals[3] = {SIGTERM, SIGINT, SIGHUP};

}  // namespace

void ChildProcesses::HoldEndSignals() {
  sigset_t set = Watched();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

ChildProcesses::ChildProcesses() : watched_(Watched()) {
  sigprocmask(SIG_BLOCK, &watched_, nullptr);
  signals_ = signalfd(-1, &watched_, SFD_CLOEXEC | SFD_NONBLOCK);
  struct sigaction action {};
  action.sa_handler = Unused;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i)
    if (sigismember(&watched_, kEndSignals[i])) sigaction(kEndSignals[i], &action, &saved_[i]);
}

ChildProcesses::~ChildProcesses() {
  if (signals_ >= 0) close(signals_);
  for (int i = 0; i < 3; ++i)
    if (sigismember(&watched_, kEndSignals[i])) sigaction(kEndSignals[i], &saved_[i], nullptr);
  sigprocmask(SIG_UNBLOCK, &watched_, nullptr);
}

std::optional<int> ChildProcesses::Start(
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& variables, std::string& whyNot) {
  // Everything the child needs is made before the fork: after it only plain system calls.
  std::vector<std::string> argumentTexts = arguments;
  std::vector<char*> argv = Pointers(argumentTexts);
  std::vector<std::string> environmentTexts = Environment(variables);
  std::vector<char*> envp = Pointers(environmentTexts);
  const pid_t parent = getpid();
  const sigset_t set = watched_;
  pid_t pid = fork();
  if (pid < 0) {
    whyNot = std::string("cannot start a process: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the line above.
    if (getppid() != parent) _exit(0);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    execve("/proc/self/exe", argv.data(), envp.data());
    // No /proc: the program as it was started.
    execvpe(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  return int(pid);
}

void ChildProcesses::Terminate(int pid) {
  kill(pid, SIGTERM);
}

void ChildProcesses::Kill(int pid) {
  kill(pid, SIGKILL);
}

ChildProcesses::Events ChildProcesses::Wait(int descriptor, std::optional<int> timeoutMs) {
  Events events;
  // The signals stay blocked, so one that came before this call waits in the descriptor.
  pollfd waits[2] = {{signals_, POLLIN, 0}, {descriptor, POLLIN, 0}};
  const int count = descriptor >= 0 ? 2 : 1;
  if (poll(waits, count, timeoutMs ? *timeoutMs : -1) <= 0) return events;
  signalfd_siginfo info;
  while (read(signals_, &info, sizeof info) == ssize_t(sizeof info))
    if (info.ssi_signo != SIGCHLD) events.endAsked = true;
  // Every end is reaped, whether or not its signal was read: several ends may give one signal.
  int status = 0;
  pid_t pid;
  while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
    if (WIFEXITED(status))
      events.ended.push_back({int(pid), WEXITSTATUS(status), 0});
    else if (WIFSIGNALED(status))
      events.ended.push_back({int(pid), 128 + WTERMSIG(status), WTERMSIG(status)});
  }
  events.readable = count == 2 && (waits[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
  return events;
}

}  // namespace platform::portable
