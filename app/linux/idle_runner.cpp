#include "app/linux/idle_runner.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace linux_program {
namespace {

using platform::portable::IdleSource;
using platform::portable::Processes;
using Clock = std::chrono::steady_clock;

constexpr int kEndGraceMs = 5000;

bool IsIdleOption(std::string_view word) {
  if (word.starts_with("--")) word.remove_prefix(1);
  return word == "-idle";
}

// Waits for the idle time; false when asked to end, or the source went (`status` then says how).
bool WaitForIdle(Processes& processes, IdleSource& idle, int& status) {
  for (;;) {
    IdleSource::Check check = idle.Poll();
    if (check.fault) {
      std::fprintf(stderr, "tessary: %s; no more waiting for idle\n", check.fault->c_str());
      status = 1;
      return false;
    }
    if (check.idle) return true;
    Processes::Events events = processes.Wait(idle.Descriptor(), check.askAgainMs);
    if (events.endAsked) {
      status = 0;
      return false;
    }
  }
}

// Runs the saver until it ends; its exit status, or nothing when the runner was asked to end
// (the saver ended too by then).
std::optional<int> RunSaver(Processes& processes, const std::vector<std::string>& saver) {
  std::string whyNot;
  std::optional<int> pid = processes.Start(saver, {}, whyNot);
  if (!pid) {
    std::fprintf(stderr, "tessary: cannot start the saver: %s\n", whyNot.c_str());
    return 1;
  }
  std::optional<Clock::time_point> killAt;
  for (;;) {
    std::optional<int> waitMs;
    if (killAt)
      waitMs = int(std::max<std::int64_t>(
          0,
          std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - Clock::now()).count()));
    Processes::Events events = processes.Wait(-1, waitMs);
    if (events.endAsked && !killAt) {
      processes.Terminate(*pid);
      killAt = Clock::now() + std::chrono::milliseconds(kEndGraceMs);
    }
    for (const Processes::Ended& ended : events.ended)
      if (ended.pid == *pid) {
        if (killAt) return std::nullopt;
        return ended.exitCode;
      }
    if (killAt && Clock::now() >= *killAt) processes.Kill(*pid);
  }
}

}  // namespace

int RunWhenIdle(Processes& processes, IdleSource& idle, std::uint32_t idleSeconds,
                const std::vector<std::string>& saver) {
  bool failed = false;
  for (;;) {
    idle.Arm(idleSeconds * 1000, failed);
    int status = 0;
    if (!WaitForIdle(processes, idle, status)) return status;
    std::optional<int> ended = RunSaver(processes, saver);
    if (!ended) return 0;
    // The saver told its failure itself.
    failed = *ended != 0;
  }
}

std::vector<std::string> WithoutIdle(const std::vector<std::string>& program) {
  std::vector<std::string> saver;
  for (std::size_t i = 0; i < program.size(); ++i) {
    if (i > 0 && IsIdleOption(program[i])) {
      ++i;  // and its number
      continue;
    }
    saver.push_back(program[i]);
  }
  return saver;
}

}  // namespace linux_program
