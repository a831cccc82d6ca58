#include "platform/portable/backends/display/common/end_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

#include "platform/constants.h"
#include "platform/portable/window/windowing.h"

namespace platform::portable::display_common {
namespace {

int pipeEnds[2] = {-1, -1};

void OnEndSignal(int) {
  int saved = errno;
  char byte = 1;
  // A full pipe already says the same.
  [[maybe_unused]] ssize_t written = write(pipeEnds[1], &byte, 1);
  errno = saved;
}

// A shell ignores SIGHUP for `nohup` and SIGINT for a background job; the program keeps that
// choice, as Unix programs do. SIGTERM is how a host ends the program, whatever was inherited.
bool StartedIgnoring(int signal) {
  struct sigaction inherited {};
  return signal != SIGTERM && sigaction(signal, nullptr, &inherited) == 0 &&
         inherited.sa_handler == SIG_IGN;
}

}  // namespace

int EndRequestDescriptor() {
  if (pipeEnds[0] >= 0) return pipeEnds[0];
  if (pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
  struct sigaction action {};
  action.sa_handler = OnEndSignal;
  sigemptyset(&action.sa_mask);
  sigset_t caught;
  sigemptyset(&caught);
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    if (StartedIgnoring(signal)) continue;
    sigaction(signal, &action, nullptr);
    sigaddset(&caught, signal);
  }
  // A supervisor starts its savers with these held, so that one sent before now is not lost:
  // it arrives here.
  sigprocmask(SIG_UNBLOCK, &caught, nullptr);
  return pipeEnds[0];
}

bool TakeEndRequest() {
  if (pipeEnds[0] < 0) return false;
  bool asked = false;
  char bytes[64];
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) asked = true;
  return asked;
}

bool CloseOnEndRequest(InputQueue& input) {
  if (!TakeEndRequest()) return false;
  if (ActiveWindow() != HWND{}) {
    input.Push({WM_CLOSE, 0, 0});
  } else {
    for (HWND window : LiveWindows()) PostToQueue(window, WM_CLOSE, 0, 0);
  }
  return true;
}

}  // namespace platform::portable::display_common
