#include "app/linux/supervisor.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>

#include "app/linux/served_monitors.h"
#include "platform/portable/seams/processes.h"

namespace linux_program {
namespace {

using portable::Processes;

std::string Signed(int value) {
  return (value < 0 ? "-" : "+") + std::to_string(value < 0 ? -std::int64_t(value) : value);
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

bool SameMonitor(const portable::Monitor& a, const portable::Monitor& b) {
  return a.name == b.name && a.area == b.area;
}

bool EndSignal(int signal) {
  return signal == SIGTERM || signal == SIGINT || signal == SIGHUP;
}

struct Child {
  int pid;
  Assignment assignment;
  std::optional<std::int64_t> killAt;  // asked to end, by the supervisor: killed then
  bool killed = false;
};

class Run {
 public:
  Run(Processes& processes, std::string_view display, const std::vector<std::string>& program)
      : processes_(processes), display_(display), program_(program) {}

  // The monitors now: what was gone may be back.
  void Follow(const std::vector<portable::Monitor>& monitors) {
    monitors_ = monitors;
    gone_.clear();
    Replan();
  }

  // Starts those wanted that have no child, once the ones they replace have put their monitor
  // back.
  void StartMissing() {
    if (ending_) return;
    for (const Assignment& assignment : wanted_) {
      bool covered = std::any_of(children_.begin(), children_.end(), [&](const Child& c) {
        return c.assignment == assignment && !c.killAt;
      });
      bool leaving = std::any_of(children_.begin(), children_.end(), [&](const Child& c) {
        return c.killAt && Overlap(c.assignment.monitor.area, assignment.monitor.area);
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
      children_.push_back({*pid, assignment, std::nullopt, false});
    }
  }

  // One child ended: the run ends with it, unless the supervisor asked for it or its monitor
  // could not be had.
  void Ended(const Processes::Ended& ended) {
    auto found = std::find_if(children_.begin(), children_.end(),
                              [&](const Child& c) { return c.pid == ended.pid; });
    if (found == children_.end()) return;
    Child child = *found;
    children_.erase(found);
    if (child.killAt) {
      // A failure while it put its monitor back; one that an end signal met before it could
      // catch it had drawn nothing yet.
      if (ending_ && status_ == 0 && !child.killed && ended.exitCode != 0 &&
          ended.exitCode != kMonitorGoneStatus && !EndSignal(ended.signal))
        status_ = ended.exitCode;
      return;
    }
    if (ended.exitCode == kMonitorGoneStatus && ended.signal == 0) {
      gone_.push_back(child.assignment.monitor);
      Replan();
      // A run that can cover nothing would only hold the display from the next start.
      if (wanted_.empty()) {
        std::fprintf(stderr, "tessary: no monitor can be covered\n");
        End(1);
      }
      return;
    }
    // Ended by an end signal before it could catch one: it had shown nothing, and it was asked
    // to end as a terminal's Ctrl+C or a session's end asks.
    if (EndSignal(ended.signal)) {
      End(0);
      return;
    }
    // A saver that exits says why itself, on the same standard error; one killed cannot.
    if (ended.signal)
      std::fprintf(stderr, "tessary: the saver on monitor %s ended with signal %d\n",
                   child.assignment.monitor.name.c_str(), ended.signal);
    End(ended.exitCode);
  }

  // Ends the run: every child is asked to end; the run's status is `status` unless one
  // already failed.
  void End(int status) {
    if (!ending_) status_ = status;
    ending_ = true;
    for (Child& child : children_)
      if (!child.killAt) Ask(child);
  }

  // Kills the children asked to end whose time is up.
  void KillOverdue() {
    std::int64_t now = processes_.NowMs();
    for (Child& child : children_) {
      if (!child.killAt || child.killed || now < *child.killAt) continue;
      processes_.Kill(child.pid);
      child.killed = true;
      std::fprintf(stderr, "tessary: the saver on monitor %s did not end when asked; killed\n",
                   child.assignment.monitor.name.c_str());
      killedAny_ = true;
    }
  }

  // Until the next kill is due; none: no child is waited for.
  std::optional<int> MsToNextKill() {
    std::optional<std::int64_t> next;
    for (const Child& child : children_)
      if (child.killAt && !child.killed && (!next || *child.killAt < *next)) next = child.killAt;
    if (!next) return std::nullopt;
    return int(std::clamp<std::int64_t>(*next - processes_.NowMs(), 0, kEndGraceMs));
  }

  bool ending() const { return ending_; }
  bool done() const { return ending_ && children_.empty(); }
  // A saver had to be killed: the run failed, however it ended.
  int status() const { return status_ != 0 ? status_ : killedAny_ ? 1 : 0; }

 private:
  // Ends the children that are not wanted and starts those wanted that have none.
  void Replan() {
    std::vector<portable::Monitor> present;
    for (const portable::Monitor& monitor : monitors_)
      if (std::none_of(gone_.begin(), gone_.end(),
                       [&](const portable::Monitor& g) { return SameMonitor(g, monitor); }))
        present.push_back(monitor);
    wanted_ = PlanChildren(present);
    for (Child& child : children_)
      if (!child.killAt &&
          std::find(wanted_.begin(), wanted_.end(), child.assignment) == wanted_.end())
        Ask(child);
    StartMissing();
  }

  void Ask(Child& child) {
    child.killAt = processes_.NowMs() + kEndGraceMs;
    processes_.Terminate(child.pid);
  }

  Processes& processes_;
  std::string_view display_;
  const std::vector<std::string>& program_;
  std::vector<Child> children_;
  std::vector<portable::Monitor> monitors_;  // as the source last listed them
  std::vector<portable::Monitor> gone_;      // of those, the ones a child could not have
  std::vector<Assignment> wanted_;
  bool ending_ = false;
  int status_ = 0;
  bool killedAny_ = false;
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
  // Every edge is a number the display's arithmetic can hold.
  if (std::int64_t(a.x) + a.width > INT_MAX || std::int64_t(a.y) + a.height > INT_MAX)
    return std::nullopt;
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

int Supervise(Processes& processes, portable::MonitorSource& source, std::string_view display,
              const std::vector<std::string>& program) {
  // Asked to end while the display was being opened: nothing is on the screen yet.
  if (processes.Wait(-1, 0).endAsked) return 0;
  // Another saver runs on this display: it is left alone, and so is the screen. A claim made
  // with what another user could have planted is refused with one line.
  if (!source.ClaimSaver()) {
    std::optional<std::string> refused = source.ClaimRefusal();
    if (refused) std::fprintf(stderr, "tessary: %s\n", refused->c_str());
    return refused ? 1 : 0;
  }
  Run run(processes, display, program);
  run.Follow(ServedMonitors(source));
  while (!run.done()) {
    Processes::Events events = processes.Wait(source.ChangeDescriptor(), run.MsToNextKill());
    // First the end asked for: a terminal's Ctrl+C reaches the children too, and one that it
    // met before it could catch it is part of this end, not a failure.
    if (events.endAsked) run.End(0);
    for (const Processes::Ended& ended : events.ended) run.Ended(ended);
    // Read even while ending: what is left unread keeps the descriptor readable.
    bool changed = events.readable && source.TakeChanges();
    if (changed && !run.ending()) run.Follow(ServedMonitors(source));
    run.KillOverdue();
    run.StartMissing();
  }
  return run.status();
}

}  // namespace linux_program
