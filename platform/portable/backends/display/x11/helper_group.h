// A helper program (the host's image loader) run in a process group of its own, so that what it
// starts goes with it: when the wait for it ends, however it ends, every process of the group
// is killed; should this process die first (even by SIGKILL), a guard in the group, which waits
// on a pipe only this process holds, kills the group.
#pragma once

namespace platform::portable::x11 {

struct HelperEnd {
  enum class How {
    Exited,      // `value`: the exit status
    Signalled,   // `value`: the signal
    TimedOut,    // it ran longer than it was given
    EndAsked,    // the end descriptor became readable first
    NotStarted,  // `value`: the errno
  };
  How how;
  int value = 0;
};

// Runs `argv` (argv[0] a path; no shell) until it ends, `timeoutMs` pass or `endRequests` (-1:
// none) becomes readable; what the descriptor holds is left for the caller to read. On return no
// process of the helper's group is left.
HelperEnd RunInOwnGroup(char* const argv[], long timeoutMs, int endRequests);

}  // namespace platform::portable::x11
