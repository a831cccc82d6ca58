#include "app/linux/supervisor.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>

#include "app/linux/served_monitors.h"
#include "platform/portable/backends/host/posix/child_processes.h"

namespace linux_program {
namespace {

using portable::ChildProcesses;

// How long children asked to end may take before they are killed.
constexpr int kEndGraceMs = 5000;

std::string Signed(int value) {
  return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -value : value);
}

// Reads a number at the front of `text` and moves past it.
bool TakeNumber(std::string_view& text, int& value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return false;
  text.remove_prefix(std::size_t(end - text.data()));
  return true;
}

bool TakeOffset(std::string_view& text, int& value) {
  if (text.empty() || (text.front() != '+' && text.front() != '-')) return false;
  bool negative = text.front() == '-';
  text.remove_prefix(1);
  if (text.empty() || text.front() == '+' || text.front() == '-') return false;
  if (!TakeNumber(text, value)) return false;
  if (negative) value = -value;
  return true;
}

bool Overlap(const portable::PixelArea& a, const portable::PixelArea& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

bool EndSignal(int signal) {
  return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

struct Child {
  int pid;
  Assignment assignment;
  bool asked = false;  // to end, by the supervisor
};

class Run {
 public:
  Run(ChildProcesses& processes, std::string_view display, const std::vector<std::string>& program)
      : processes_(processes), display_(display), program_(program) {}

  // Ends the children that are not wanted and starts those wanted that have none, once the
  // ones they replace have put their monitor back.
  void Follow(const std::vector<Assignment>& wanted) {
    wanted_ = wanted;
    for (Child& child : children_)
      if (!child.asked && std::find(wanted.begin(), wanted.end(), child.assignment) == wanted.end())
        Ask(child);
    StartMissing();
  }

  void StartMissing() {
    if (ending_) return;
    for (const Assignment& assignment : wanted_) {
      bool covered = std::any_of(children_.begin(), children_.end(), [&](const Child& c) {
        return c.assignment == assignment && !c.asked;
      });
      bool leaving = std::any_of(children_.begin(), children_.end(), [&](const Child& c) {
        return c.asked && Overlap(c.assignment.monitor.area, assignment.monitor.area);
      });
      if (covered || leaving) continue;
      std::string whyNot;
      std::optional<int> pid = processes_.Start(program_,
                                                {{kMonitorVariable, FormatAssignment(assignment)},
                                                 {"TESSARY_DISPLAY", std::string(display_)}},
                                                whyNot);
      if (!pid) {
        std::fprintf(stderr, "tessary: %s\n", whyNot.c_str());
        End(1);
        return;
      }
      children_.push_back({*pid, assignment});
    }
  }

  // One child ended: the run ends with it, unless the supervisor asked for it.
  void Ended(const ChildProcesses::Ended& ended) {
    auto found = std::find_if(children_.begin(), children_.end(),
                              [&](const Child& c) { return c.pid == ended.pid; });
    if (found == children_.end()) return;
    Child child = *found;
    children_.erase(found);
    if (!child.asked) {
      if (ended.exitCode != 0)
        std::fprintf(stderr, "tessary: the saver on monitor %s %s %d\n",
                     child.assignment.monitor.name.c_str(),
                     ended.signal ? "ended with signal" : "ended with exit status",
                     ended.signal ? ended.signal : ended.exitCode);
      End(ended.exitCode);
    } else if (ending_ && status_ == 0 && ended.exitCode != 0 && !EndSignal(ended.signal)) {
      // A failure while it put its monitor back; one that an end signal met before it could
      // catch it had drawn nothing yet.
      status_ = ended.exitCode;
    }
  }

  // Ends the run: every child is asked to end; the run's status is `status` unless one
  // already failed.
  void End(int status) {
    if (!ending_) status_ = status;
    ending_ = true;
    for (Child& child : children_)
      if (!child.asked) Ask(child);
  }

  void KillRemaining() {
    for (Child& child : children_) processes_.Kill(child.pid);
    if (status_ == 0 && !children_.empty()) {
      std::fprintf(stderr, "tessary: a saver did not end when asked; killed\n");
      status_ = 1;
    }
  }

  bool ending() const { return ending_; }
  bool done() const { return ending_ && children_.empty(); }
  int status() const { return status_; }

 private:
  void Ask(Child& child) {
    child.asked = true;
    processes_.Terminate(child.pid);
  }

  ChildProcesses& processes_;
  std::string_view display_;
  const std::vector<std::string>& program_;
  std::vector<Child> children_;
  std::vector<Assignment> wanted_;
  bool ending_ = false;
  int status_ = 0;
};

}  // namespace

std::string FormatAssignment(const Assignment& assignment) {
  const portable::PixelArea& a = assignment.monitor.area;
  return std::to_string(a.width) + "x" + std::to_string(a.height) + Signed(a.x) + Signed(a.y) +
         (assignment.takesInput ? " input " : " draw ") + assignment.monitor.name;
}

std::optional<Assignment> ParseAssignment(std::string_view text) {
  Assignment assignment;
  portable::PixelArea& a = assignment.monitor.area;
  if (!TakeNumber(text, a.width) || text.empty() || text.front() != 'x') return std::nullopt;
  text.remove_prefix(1);
  if (!TakeNumber(text, a.height) || !TakeOffset(text, a.x) || !TakeOffset(text, a.y))
    return std::nullopt;
  if (a.width <= 0 || a.height <= 0) return std::nullopt;
  if (text.starts_with(" input ")) {
    assignment.takesInput = true;
    text.remove_prefix(7);
  } else if (text.starts_with(" draw ")) {
    text.remove_prefix(6);
  } else {
    return std::nullopt;
  }
  assignment.monitor.name = std::string(text);
  assignment.monitor.primary = assignment.takesInput;
  return assignment;
}

std::vector<Assignment> PlanChildren(const std::vector<portable::Monitor>& monitors) {
  std::vector<Assignment> plan;
  for (const portable::Monitor& monitor : monitors)
    if (monitor.area.width > 0 && monitor.area.height > 0) plan.push_back({monitor, false});
  auto primary =
      std::find_if(plan.begin(), plan.end(), [](const Assignment& a) { return a.monitor.primary; });
  if (primary == plan.end()) primary = plan.begin();
  for (Assignment& assignment : plan) assignment.monitor.primary = false;
  if (primary != plan.end()) primary->monitor.primary = primary->takesInput = true;
  return plan;
}

int Supervise(ChildProcesses& processes, portable::MonitorSource& source, std::string_view display,
              const std::vector<std::string>& program) {
  using Clock = std::chrono::steady_clock;
  // Asked to end while the display was being opened: nothing is on the screen yet.
  if (processes.Wait(-1, 0).endAsked) return 0;
  // Another saver runs on this display: it is left alone, and so is the screen.
  if (!source.ClaimSaver()) return 0;
  Run run(processes, display, program);
  run.Follow(PlanChildren(ServedMonitors(source)));
  std::optional<Clock::time_point> killAt;
  while (!run.done()) {
    std::optional<int> waitMs;
    if (killAt) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*killAt - Clock::now());
      waitMs = int(std::max<std::int64_t>(0, left.count()));
    }
    ChildProcesses::Events events = processes.Wait(source.ChangeDescriptor(), waitMs);
    // First the end asked for: a terminal's Ctrl+C reaches the children too, and one that it
    // met before it could catch it is part of this end, not a failure.
    if (events.endAsked) run.End(0);
    for (const ChildProcesses::Ended& ended : events.ended) run.Ended(ended);
    // Read even while ending: what is left unread keeps the descriptor readable.
    bool changed = events.readable && source.TakeChanges();
    if (run.ending()) {
      if (!killAt) killAt = Clock::now() + std::chrono::milliseconds(kEndGraceMs);
      if (Clock::now() >= *killAt) {
        run.KillRemaining();
        killAt = Clock::now() + std::chrono::milliseconds(kEndGraceMs);
      }
    } else if (changed) {
      run.Follow(PlanChildren(ServedMonitors(source)));
    } else {
      run.StartMissing();
    }
  }
  return run.status();
}

}  // namespace linux_program
