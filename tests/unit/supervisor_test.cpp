// The supervisor's policy against fake processes and fake monitors on a fake clock: which savers
// it starts, asks to end and kills, and when, and the status the run ends with.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <map>
#include <set>
#include <stdexcept>
#include <utility>

#include "app/linux/supervisor.h"
#include "platform/portable/seams/processes.h"

namespace {

namespace portable = platform::portable;
using linux_program::kEndGraceMs;
using linux_program::kMonitorGoneStatus;
using portable::Monitor;

const Monitor kA{"A", {0, 0, 1024, 768}, true};
const Monitor kB{"B", {1024, 0, 800, 600}, false};
const Monitor kWiderB{"B", {1024, 0, 900, 600}, false};
const Monitor kC{"C", {1024, 600, 400, 168}, false};
const std::vector<std::string> kProgram{"tessary", "/s"};

// How a fake saver answers SIGTERM: it ends that long after with that status, or never.
struct Answer {
  std::optional<int> afterMs = 10;
  int exitCode = 0;
};

struct FakeChild {
  int pid;
  std::string assignment;  // TESSARY_MONITOR
  std::string monitor;
  std::string display;  // TESSARY_DISPLAY
  std::vector<std::string> arguments;
  std::int64_t startedMs;
  std::optional<std::int64_t> endsAt, askedMs, killedMs, endedMs;
  int exitCode = 0;
  int signal = 0;
};

// The processes and the monitors of one run, moved on by steps at given moments.
class FakeWorld final : public portable::Processes, public portable::MonitorSource {
 public:
  static constexpr int kChanges = 100;  // the source's descriptor

  std::vector<Monitor> monitors{kA, kB};
  bool claimable = true;
  std::map<std::string, Answer> answers;  // by monitor; others end 10 ms after SIGTERM
  std::set<int> failingStarts;            // by the start's number, from 0
  std::vector<FakeChild> children;        // in the order they were started
  std::int64_t now = 0;
  bool waitedForEver = false;

  void At(std::int64_t ms, std::function<void(FakeWorld&)> step) { steps_.push_back({ms, step}); }
  void ChangeMonitors(std::vector<Monitor> to) {
    monitors = std::move(to);
    changed_ = true;
  }
  void SendEndSignal() { endAsked_ = true; }
  // The live saver on the monitor ends by itself.
  void SaverEnds(const std::string& monitor, int exitCode, int signal = 0) {
    FakeChild* child = LiveOn(monitor);
    ASSERT_TRUE(child) << "no saver on " << monitor << " at " << now;
    child->endsAt = now;
    child->exitCode = exitCode;
    child->signal = signal;
  }

  FakeChild* LiveOn(const std::string& monitor) {
    for (auto it = children.rbegin(); it != children.rend(); ++it)
      if (it->monitor == monitor && !it->endedMs) return &*it;
    return nullptr;
  }
  std::vector<const FakeChild*> On(const std::string& monitor) const {
    std::vector<const FakeChild*> found;
    for (const FakeChild& child : children)
      if (child.monitor == monitor) found.push_back(&child);
    return found;
  }

  int Supervise() { return linux_program::Supervise(*this, *this, "x11", kProgram); }

  // Processes
  std::optional<int> Start(const std::vector<std::string>& arguments,
                           const std::vector<std::pair<std::string, std::string>>& variables,
                           std::string& whyNot) override {
    int number = starts_++;
    if (failingStarts.count(number)) {
      whyNot = "cannot start a process: Resource temporarily unavailable";
      return std::nullopt;
    }
    FakeChild child{};
    child.pid = 1000 + number;
    child.arguments = arguments;
    child.startedMs = now;
    for (const auto& [name, value] : variables) {
      if (name == linux_program::kMonitorVariable) child.assignment = value;
      if (name == "TESSARY_DISPLAY") child.display = value;
    }
    std::optional<linux_program::Assignment> assignment =
        linux_program::ParseAssignment(child.assignment);
    EXPECT_TRUE(assignment) << child.assignment;
    if (assignment) child.monitor = assignment->monitor.name;
    children.push_back(child);
    return child.pid;
  }
  void Terminate(int pid) override {
    FakeChild& child = Find(pid);
    if (!child.askedMs) child.askedMs = now;
    auto found = answers.find(child.monitor);
    Answer answer = found == answers.end() ? Answer{} : found->second;
    if (answer.afterMs && !child.endsAt) {
      child.endsAt = now + *answer.afterMs;
      child.exitCode = answer.exitCode;
    }
  }
  void Kill(int pid) override {
    FakeChild& child = Find(pid);
    child.killedMs = now;
    if (!child.endedMs) {
      child.endsAt = now;
      child.exitCode = 128 + SIGKILL;
      child.signal = SIGKILL;
    }
  }
  Events Wait(int descriptor, std::optional<int> timeoutMs) override {
    if (++waits_ > 100000) {
      ADD_FAILURE() << "the supervisor never ends";
      throw std::runtime_error("endless");
    }
    Events events = Due(descriptor);
    if (Any(events)) return events;
    std::optional<std::int64_t> next = NextMoment();
    if (timeoutMs && (!next || *next > now + *timeoutMs)) {
      now += *timeoutMs;
      return Due(descriptor);
    }
    if (!next) {
      // Nothing would ever wake it: the run is stopped here as a test's end signal.
      waitedForEver = true;
      events.endAsked = true;
      return events;
    }
    now = *next;
    return Due(descriptor);
  }
  std::int64_t NowMs() override { return now; }

  // MonitorSource
  bool ClaimSaver() override { return claimable; }
  std::vector<Monitor> Monitors() override { return monitors; }
  int ChangeDescriptor() override { return kChanges; }
  bool TakeChanges() override { return std::exchange(changed_, false); }

 private:
  struct Step {
    std::int64_t at;
    std::function<void(FakeWorld&)> step;
  };

  FakeChild& Find(int pid) {
    for (FakeChild& child : children)
      if (child.pid == pid) return child;
    ADD_FAILURE() << "no child " << pid;
    throw std::runtime_error("no child");
  }
  static bool Any(const Events& events) {
    return events.endAsked || events.readable || !events.ended.empty();
  }
  Events Due(int descriptor) {
    for (std::size_t i = 0; i < steps_.size();) {
      if (steps_[i].at > now) {
        ++i;
        continue;
      }
      Step step = steps_[i];
      steps_.erase(steps_.begin() + std::ptrdiff_t(i));
      step.step(*this);
      i = 0;
    }
    Events events;
    events.endAsked = std::exchange(endAsked_, false);
    for (FakeChild& child : children) {
      if (child.endedMs || !child.endsAt || *child.endsAt > now) continue;
      child.endedMs = now;
      events.ended.push_back({child.pid, child.exitCode, child.signal});
    }
    events.readable = descriptor == kChanges && changed_;
    return events;
  }
  std::optional<std::int64_t> NextMoment() const {
    std::optional<std::int64_t> next;
    auto consider = [&](std::int64_t at) {
      if (!next || at < *next) next = at;
    };
    for (const Step& step : steps_) consider(step.at);
    for (const FakeChild& child : children)
      if (!child.endedMs && child.endsAt) consider(*child.endsAt);
    return next;
  }

  std::vector<Step> steps_;
  bool changed_ = false;
  bool endAsked_ = false;
  int starts_ = 0;
  int waits_ = 0;
};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

TEST(Supervisor, StartsASaverPerMonitorAndAnEndSignalEndsThemAllWith0) {
  FakeWorld world;
  world.At(100, [](FakeWorld& w) { w.SendEndSignal(); });
  EXPECT_EQ(world.Supervise(), 0);
  ASSERT_EQ(world.children.size(), 2u);
  EXPECT_EQ(world.children[0].assignment, "1024x768+0+0 input A");
  EXPECT_EQ(world.children[1].assignment, "800x600+1024+0 draw B");
  for (const FakeChild& child : world.children) {
    EXPECT_EQ(child.arguments, kProgram);
    EXPECT_EQ(child.display, "x11");
    EXPECT_EQ(child.startedMs, 0);
    EXPECT_EQ(child.askedMs, 100);
    EXPECT_FALSE(child.killedMs);
  }
  EXPECT_FALSE(world.waitedForEver);
}

TEST(Supervisor, NothingStartsWhenEndedBeforeOrWhenAnotherSaverRuns) {
  FakeWorld ended;
  ended.At(0, [](FakeWorld& w) { w.SendEndSignal(); });
  EXPECT_EQ(ended.Supervise(), 0);
  EXPECT_TRUE(ended.children.empty());

  FakeWorld taken;
  taken.claimable = false;
  EXPECT_EQ(taken.Supervise(), 0);
  EXPECT_TRUE(taken.children.empty());
}

// One saver ends by itself: the others are asked to end at once, and the run's status is its.
TEST(Supervisor, OneSaversEndEndsTheRunWithItsStatus) {
  struct Case {
    const char* what;
    int exitCode, signal, status;
    std::size_t lines;  // the supervisor's own: a saver that exits said why itself
  };
  const Case cases[] = {
      {"a key", 0, 0, 0, 0},
      {"a failure", 1, 0, 1, 0},
      {"a crash", 128 + SIGSEGV, SIGSEGV, 128 + SIGSEGV, 1},
      {"kill -9", 128 + SIGKILL, SIGKILL, 128 + SIGKILL, 1},
      // Before it could catch one: it had shown nothing, and was asked to end all the same.
      {"SIGTERM before its handlers", 128 + SIGTERM, SIGTERM, 0, 0},
      {"SIGINT before its handlers", 128 + SIGINT, SIGINT, 0, 0},
  };
  for (const Case& c : cases) {
    for (const char* monitor : {"A", "B"}) {
      FakeWorld world;
      world.At(100, [&](FakeWorld& w) { w.SaverEnds(monitor, c.exitCode, c.signal); });
      testing::internal::CaptureStderr();
      EXPECT_EQ(world.Supervise(), c.status) << c.what << " on " << monitor;
      std::string told = testing::internal::GetCapturedStderr();
      EXPECT_EQ(Lines(told).size(), c.lines) << c.what << ": " << told;
      const char* other = std::string(monitor) == "A" ? "B" : "A";
      EXPECT_EQ(world.On(other).at(0)->askedMs, 100) << c.what << " on " << monitor;
      EXPECT_EQ(world.children.size(), 2u) << c.what;
      EXPECT_FALSE(world.waitedForEver) << c.what;
    }
  }
}

TEST(Supervisor, ChangedMonitorsAreFollowed) {
  FakeWorld world;
  world.answers["B"] = {50, 0};
  // B grows: its saver is ended, and a new one starts once the old one put B back.
  world.At(100, [](FakeWorld& w) { w.ChangeMonitors({kA, kWiderB}); });
  // C comes, B goes.
  world.At(1000, [](FakeWorld& w) { w.ChangeMonitors({kA, kC}); });
  world.At(2000, [](FakeWorld& w) { w.SendEndSignal(); });
  EXPECT_EQ(world.Supervise(), 0);
  std::vector<const FakeChild*> b = world.On("B");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0]->askedMs, 100);
  EXPECT_EQ(b[0]->endedMs, 150);
  EXPECT_EQ(b[1]->assignment, "900x600+1024+0 draw B");
  EXPECT_EQ(b[1]->startedMs, 150);
  EXPECT_EQ(b[1]->askedMs, 1000);
  ASSERT_EQ(world.On("C").size(), 1u);
  // C does not overlap B: it is covered at once.
  EXPECT_EQ(world.On("C")[0]->startedMs, 1000);
  ASSERT_EQ(world.On("A").size(), 1u);
  EXPECT_EQ(world.On("A")[0]->askedMs, 2000);
}

// A saver that ignores SIGTERM is killed 5 s after it was asked, whether the whole run ends or
// only its monitor changed; the run is then a failure.
TEST(Supervisor, ASaverThatDoesNotEndWhenAskedIsKilledAfterTheDeadline) {
  for (bool whole : {true, false}) {
    FakeWorld world;
    world.answers["B"] = {std::nullopt, 0};
    if (whole) {
      world.At(100, [](FakeWorld& w) { w.SendEndSignal(); });
    } else {
      world.At(100, [](FakeWorld& w) { w.ChangeMonitors({kA, kWiderB}); });
      world.At(20000, [](FakeWorld& w) { w.SendEndSignal(); });
      // The new saver on B ends when asked.
      world.At(6000, [](FakeWorld& w) { w.answers.erase("B"); });
    }
    testing::internal::CaptureStderr();
    EXPECT_EQ(world.Supervise(), 1) << whole;
    std::string told = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        Lines(told),
        std::vector<std::string>{"tessary: the saver on monitor B did not end when asked; killed"})
        << whole;
    std::vector<const FakeChild*> b = world.On("B");
    ASSERT_EQ(b.size(), whole ? 1u : 2u);
    EXPECT_EQ(b[0]->askedMs, 100);
    EXPECT_EQ(b[0]->killedMs, 100 + kEndGraceMs);
    if (!whole) {
      EXPECT_EQ(b[1]->startedMs, 100 + kEndGraceMs);
      EXPECT_FALSE(b[1]->killedMs);
      EXPECT_FALSE(world.On("A")[0]->killedMs);
      EXPECT_EQ(world.On("A")[0]->askedMs, 20000);
    }
    EXPECT_FALSE(world.waitedForEver);
  }
}

// A saver that cannot be started ends the run: one line, the others asked to end at once and
// killed 5 s later when they do not, in the first plan as after a change.
TEST(Supervisor, ASaverThatCannotBeStartedEndsTheRun) {
  struct Case {
    const char* what;
    int failingStart;
    bool othersIgnoreTerm;
    std::int64_t failsAt;
  };
  const Case cases[] = {
      {"the first plan", 1, false, 0},
      {"the first plan, A hung", 1, true, 0},
      {"after a change", 2, false, 100},
      {"after a change, A hung", 2, true, 100},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.failingStarts = {c.failingStart};
    if (c.othersIgnoreTerm) world.answers["A"] = {std::nullopt, 0};
    world.At(100, [](FakeWorld& w) { w.ChangeMonitors({kA, kB, kC}); });
    testing::internal::CaptureStderr();
    EXPECT_EQ(world.Supervise(), 1) << c.what;
    std::vector<std::string> told = Lines(testing::internal::GetCapturedStderr());
    ASSERT_FALSE(told.empty()) << c.what;
    EXPECT_EQ(told[0], "tessary: cannot start a process: Resource temporarily unavailable");
    EXPECT_EQ(told.size(), c.othersIgnoreTerm ? 2u : 1u) << c.what;
    const FakeChild* a = world.On("A").at(0);
    EXPECT_EQ(a->askedMs, c.failsAt) << c.what;
    if (c.othersIgnoreTerm)
      EXPECT_EQ(a->killedMs, c.failsAt + kEndGraceMs) << c.what;
    else
      EXPECT_FALSE(a->killedMs) << c.what;
    EXPECT_FALSE(world.waitedForEver) << c.what;
  }
}

// A saver whose monitor cannot be had ends that monitor's saver only: the monitor counts as
// gone until the monitors change, and the input moves when it was the input's.
TEST(Supervisor, AMonitorItsSaverCannotHaveIsGoneUntilTheNextChange) {
  FakeWorld world;
  world.At(100, [](FakeWorld& w) { w.SaverEnds("B", kMonitorGoneStatus); });
  world.At(200, [](FakeWorld& w) { w.ChangeMonitors({kA, kB}); });  // the same, told again
  world.At(300, [](FakeWorld& w) { w.SaverEnds("A", kMonitorGoneStatus); });
  world.At(1000, [](FakeWorld& w) { w.SendEndSignal(); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(world.Supervise(), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  std::vector<const FakeChild*> a = world.On("A"), b = world.On("B");
  ASSERT_EQ(a.size(), 1u);
  ASSERT_EQ(b.size(), 3u);
  EXPECT_FALSE(a[0]->askedMs);  // it ended by itself
  // B is tried again at the change, not before.
  EXPECT_EQ(b[1]->startedMs, 200);
  EXPECT_EQ(b[1]->assignment, "800x600+1024+0 draw B");
  // With A gone B takes the input: its drawing saver is replaced.
  EXPECT_EQ(b[1]->askedMs, 300);
  EXPECT_EQ(b[2]->assignment, "800x600+1024+0 input B");
  EXPECT_EQ(b[2]->startedMs, 310);
  EXPECT_EQ(b[2]->askedMs, 1000);
  EXPECT_FALSE(world.waitedForEver);
}

// When no monitor is left that a saver can have, the run ends: covering nothing, it would only
// hold the display from the next start.
TEST(Supervisor, WhenNoMonitorCanBeHadTheRunEnds) {
  FakeWorld world;
  world.At(100, [](FakeWorld& w) { w.SaverEnds("B", kMonitorGoneStatus); });
  world.At(200, [](FakeWorld& w) { w.SaverEnds("A", kMonitorGoneStatus); });
  testing::internal::CaptureStderr();
  EXPECT_EQ(world.Supervise(), 1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "tessary: no monitor can be covered\n");
  // A kept its one saver, the input, until A went too.
  ASSERT_EQ(world.On("A").size(), 1u);
  EXPECT_EQ(world.children.size(), 2u);
  EXPECT_FALSE(world.waitedForEver);
}

}  // namespace
