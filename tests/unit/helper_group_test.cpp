// The host's image loader in a process group of its own: whatever the stand-in does (hang, ignore
// TERM, stop itself, leave a child behind), nothing of its group outlives the wait for it, nor
// the process that waits when that is killed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "platform/portable/backends/display/x11/helper_group.h"

namespace {

namespace fs = std::filesystem;
using platform::portable::x11::HelperEnd;
using platform::portable::x11::RunInOwnGroup;
using How = HelperEnd::How;

// A process of the group that has not ended (a zombie has).
bool Alive(pid_t pid, pid_t group) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  auto close = text.rfind(')');
  if (close == std::string::npos) return false;
  char state = 0;
  int parent = 0, processGroup = 0;
  if (std::sscanf(text.c_str() + close + 1, " %c %d %d", &state, &parent, &processGroup) != 3)
    return false;
  return state != 'Z' && processGroup == group;
}

bool GroupAlive(pid_t group) {
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") == std::string::npos && Alive(std::stoi(name), group))
      return true;
  }
  return false;
}

// Polls with a generous bound: a killed process takes a moment to go.
bool GroupGone(pid_t group) {
  for (int i = 0; i < 1000; ++i) {
    if (!GroupAlive(group)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

std::optional<pid_t> PidIn(const fs::path& file) {
  std::ifstream in(file);
  pid_t pid = 0;
  if (in >> pid) return pid;
  return std::nullopt;
}

std::optional<pid_t> WaitForPid(const fs::path& file) {
  for (int i = 0; i < 2000; ++i) {
    if (auto pid = PidIn(file)) return pid;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

class HelperGroup : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tessary-helper-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The stand-in: a shell script that first writes its number, the group's, to `pid`.
  HelperEnd Run(const std::string& script, long timeoutMs, int endRequests = -1) {
    std::string text = "echo $$ > " + Pid().string() + ".new; mv " + Pid().string() + ".new " +
                       Pid().string() + "; " + script;
    char* argv[] = {const_cast<char*>("/bin/sh"), const_cast<char*>("-c"), text.data(), nullptr};
    return RunInOwnGroup(argv, timeoutMs, endRequests);
  }
  fs::path Pid() const { return folder_ / "pid"; }

  fs::path folder_;
};

TEST_F(HelperGroup, NothingOfTheGroupOutlivesTheWait) {
  struct Case {
    const char* name;
    std::string script;
    long timeoutMs;
    bool endAsked;
    How how;
    int value;
  } cases[] = {
      {"ends well", "exit 0", 20'000, false, How::Exited, 0},
      {"fails", "exit 3", 20'000, false, How::Exited, 3},
      {"is killed", "kill -KILL $$", 20'000, false, How::Signalled, SIGKILL},
      {"leaves a child behind", "sleep 100 & exit 0", 20'000, false, How::Exited, 0},
      {"hangs", "sleep 100", 300, false, How::TimedOut, 0},
      {"stops itself", "kill -STOP $$", 300, false, How::TimedOut, 0},
      {"ignores TERM when the run ends", "trap '' TERM; sleep 100 & wait", 20'000, true,
       How::EndAsked, 0},
      {"hangs in a child of its own when the run ends", "sh -c 'sleep 100' & wait", 20'000, true,
       How::EndAsked, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Pid());
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    std::thread asker;
    if (c.endAsked) {
      asker = std::thread([&] {
        WaitForPid(Pid());
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        char byte = 1;
        EXPECT_EQ(::write(pipeEnds[1], &byte, 1), 1);
      });
    }
    HelperEnd end = Run(c.script, c.timeoutMs, pipeEnds[0]);
    if (asker.joinable()) asker.join();
    EXPECT_EQ(end.how, c.how);
    EXPECT_EQ(end.value, c.value);
    std::optional<pid_t> group = PidIn(Pid());
    ASSERT_TRUE(group.has_value());
    EXPECT_TRUE(GroupGone(*group)) << "a process of the group is left";
    // What the descriptor holds is the caller's to read.
    char byte = 0;
    ::close(pipeEnds[1]);
    EXPECT_EQ(::read(pipeEnds[0], &byte, 1), c.endAsked ? 1 : 0);
    ::close(pipeEnds[0]);
  }
}

TEST_F(HelperGroup, AHelperThatCannotStartSaysWhy) {
  char* argv[] = {const_cast<char*>("/nonexistent/loader"), nullptr};
  HelperEnd end = RunInOwnGroup(argv, 1000, -1);
  EXPECT_EQ(end.how, How::NotStarted);
  EXPECT_EQ(end.value, ENOENT);
}

// Killed while it waits, the waiting process leaves nothing behind either: the guard in the
// group ends it.
TEST_F(HelperGroup, TheGroupGoesWithAWaiterKilledByTheNineSignal) {
  pid_t waiter = ::fork();
  if (waiter == 0) {
    Run("trap '' TERM HUP; sleep 100 & wait", 60'000);
    ::_exit(0);
  }
  std::optional<pid_t> group = WaitForPid(Pid());
  ASSERT_TRUE(group.has_value());
  EXPECT_TRUE(GroupAlive(*group));
  ::kill(waiter, SIGKILL);
  ::waitpid(waiter, nullptr, 0);
  EXPECT_TRUE(GroupGone(*group)) << "the group outlived the process that waited for it";
}

}  // namespace
