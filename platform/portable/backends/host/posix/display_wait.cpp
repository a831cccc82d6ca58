#include "platform/portable/backends/host/posix/display_wait.h"

#include <unistd.h>

#include <cstdio>

namespace platform::portable {
namespace {

constexpr int kSignals[4] = {SIGTERM, SIGINT, SIGHUP, SIGALRM};

// Written before the wait, so that the handler only writes it.
char silence[512];
int silenceLength = 0;

void EndNow(int signal) {
  if (signal == SIGALRM) {
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, silence, size_t(silenceLength));
    _exit(1);
  }
  // With nothing on the screen yet there is nothing to restore: the normal end, at once.
  _exit(0);
}

}  // namespace

DisplayWait::DisplayWait(const std::string& displayName, unsigned seconds) {
  silenceLength = std::snprintf(silence, sizeof silence,
                                "tessary: the display \"%s\" has not answered in %u seconds\n",
                                displayName.c_str(), seconds);
  if (silenceLength < 0) silenceLength = 0;
  if (silenceLength >= int(sizeof silence)) silenceLength = int(sizeof silence) - 1;
  struct sigaction action {};
  action.sa_handler = EndNow;
  sigemptyset(&action.sa_mask);
  for (int i = 0; i < 4; ++i) {
    sigaction(kSignals[i], nullptr, &saved_[i]);
    if (kSignals[i] != SIGTERM && kSignals[i] != SIGALRM && saved_[i].sa_handler == SIG_IGN)
      continue;
    sigaction(kSignals[i], &action, nullptr);
  }
  alarm(seconds);
}

DisplayWait::~DisplayWait() {
  alarm(0);
  for (int i = 0; i < 4; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
}

}  // namespace platform::portable
