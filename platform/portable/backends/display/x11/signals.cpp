#include "platform/portable/backends/display/x11/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

namespace platform::portable::x11 {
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
  for (int signal : {SIGTERM, SIGINT, SIGHUP})
    if (!StartedIgnoring(signal)) sigaction(signal, &action, nullptr);
  return pipeEnds[0];
}

bool TakeEndRequest() {
  if (pipeEnds[0] < 0) return false;
  bool asked = false;
  char bytes[64];
  while (read(pipeEnds[0], bytes, sizeof bytes) > 0) asked = true;
  return asked;
}

}  // namespace platform::portable::x11
