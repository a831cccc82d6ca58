#include "platform/portable/backends/host/posix/child_processes.h"

#include <poll.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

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

std::optional<std::string> ExecutableFile(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode) ||
      access(path.c_str(), X_OK) != 0)
    return std::nullopt;
  char* real = realpath(path.c_str(), nullptr);
  if (!real) return std::nullopt;
  std::string resolved(real);
  std::free(real);
  return resolved;
}

}  // namespace

std::optional<std::string> ProgramFile(const std::string& argv0) {
  if (argv0.empty()) return std::nullopt;
  if (argv0.find('/') != std::string::npos) return ExecutableFile(argv0);
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/bin:/bin";
  for (;;) {
    std::size_t colon = folders.find(':');
    std::string_view folder = folders.substr(0, colon);
    // An empty entry is the current folder, as for the shell.
    std::string candidate = (folder.empty() ? std::string(".") : std::string(folder)) + "/" + argv0;
    if (std::optional<std::string> found = ExecutableFile(candidate)) return found;
    if (colon == std::string_view::npos) return std::nullopt;
    folders.remove_prefix(colon + 1);
  }
}

void ChildProcesses::HoldEndSignals() {
  sigset_t set = Watched();
  sigprocmask(SIG_BLOCK, &set, nullptr);
}

std::unique_ptr<ChildProcesses> ChildProcesses::Open(std::string program, std::string& whyNot) {
  sigset_t watched = Watched();
  sigprocmask(SIG_BLOCK, &watched, nullptr);
  int signals = signalfd(-1, &watched, SFD_CLOEXEC | SFD_NONBLOCK);
  if (signals < 0) {
    whyNot = std::string("cannot watch the end signals and the savers: ") + std::strerror(errno);
    return nullptr;
  }
  return std::unique_ptr<ChildProcesses>(new ChildProcesses(std::move(program), signals, watched));
}

ChildProcesses::ChildProcesses(std::string program, int signals, const sigset_t& watched)
    : program_(std::move(program)), signals_(signals), watched_(watched) {
  // A child keeps the mask the program was given, with the end signals held for the program
  // it runs and the ends of its own children heard.
  sigprocmask(SIG_BLOCK, nullptr, &childMask_);
  sigdelset(&childMask_, SIGCHLD);
  struct sigaction action {};
  action.sa_handler = Unused;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 3; ++i)
    if (sigismember(&watched_, kEndSignals[i])) sigaction(kEndSignals[i], &action, &saved_[i]);
}

ChildProcesses::~ChildProcesses() {
  close(signals_);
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
  const char* program = program_.c_str();
  const pid_t parent = getpid();
  const sigset_t mask = childMask_;
  const sigset_t watched = watched_;
  pid_t pid = fork();
  if (pid < 0) {
    whyNot = std::string("cannot start a process: ") + std::strerror(errno);
    return std::nullopt;
  }
  if (pid == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The parent may have died before the line above.
    if (getppid() != parent) _exit(0);
    // Our handler would swallow an end sent now; held, it waits for the new program's.
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal : kEndSignals)
      if (sigismember(&watched, signal)) sigaction(signal, &byDefault, nullptr);
    sigprocmask(SIG_SETMASK, &mask, nullptr);
    execve(program, argv.data(), envp.data());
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

std::int64_t ChildProcesses::NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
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
