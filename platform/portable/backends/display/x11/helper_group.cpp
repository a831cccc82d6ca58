#include "platform/portable/backends/display/x11/helper_group.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>

extern char** environ;

namespace platform::portable::x11 {
namespace {

long ElapsedMs(const timespec& since) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (now.tv_sec - since.tv_sec) * 1000 + (now.tv_nsec - since.tv_nsec) / 1'000'000;
}

// The helper starts as any program does: its own group, no signal blocked, the end signals at
// their defaults (a caught one is reset by the exec anyway; an ignored SIGINT or SIGHUP stays so).
int Spawn(char* const argv[], pid_t& child) {
  posix_spawnattr_t attributes;
  if (int error = posix_spawnattr_init(&attributes)) return error;
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK);
  int error = posix_spawn(&child, argv[0], nullptr, &attributes, argv, environ);
  posix_spawnattr_destroy(&attributes);
  return error;
}

// A fork of this process in the helper's group that kills the group once `watched` gives end of
// file: when this process closes its end, or dies. Only async-signal-safe calls after the fork.
pid_t StartGuard(pid_t group, int watched, int held) {
  pid_t guard = fork();
  if (guard != 0) {
    if (guard > 0) setpgid(guard, group);  // as the guard does, whichever comes first
    return guard;
  }
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &byDefault, nullptr);
  close(held);
  // Outside the group it must never kill anything.
  if (setpgid(0, group) != 0 && getpgrp() != group) _exit(1);
  char byte;
  while (read(watched, &byte, 1) < 0 && errno == EINTR) {
  }
  kill(-group, SIGKILL);
  _exit(0);
}

}  // namespace

HelperEnd RunInOwnGroup(char* const argv[], long timeoutMs, int endRequests) {
  int guardPipe[2];
  if (pipe2(guardPipe, O_CLOEXEC) != 0) return {HelperEnd::How::NotStarted, errno};
  pid_t helper = 0;
  if (int error = Spawn(argv, helper)) {
    close(guardPipe[0]);
    close(guardPipe[1]);
    return {HelperEnd::How::NotStarted, error};
  }
  pid_t guard = StartGuard(helper, guardPipe[0], guardPipe[1]);
  const int forkError = errno;
  close(guardPipe[0]);
  if (guard < 0) {
    // Unguarded it could outlive this process: it does not run.
    kill(-helper, SIGKILL);
    waitpid(helper, nullptr, 0);
    close(guardPipe[1]);
    return {HelperEnd::How::NotStarted, forkError};
  }
  timespec start{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  HelperEnd end{HelperEnd::How::TimedOut};
  for (;;) {
    // Left unreaped, so that its number, the group's, cannot be another's while the group is
    // killed.
    siginfo_t info{};
    if (waitid(P_PID, id_t(helper), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == helper) {
      end = info.si_code == CLD_EXITED ? HelperEnd{HelperEnd::How::Exited, info.si_status}
                                       : HelperEnd{HelperEnd::How::Signalled, info.si_status};
      break;
    }
    pollfd asked{endRequests, POLLIN, 0};
    if (endRequests >= 0 && poll(&asked, 1, 10) > 0 && (asked.revents & POLLIN)) {
      end = {HelperEnd::How::EndAsked};
      break;
    }
    if (endRequests < 0) poll(nullptr, 0, 10);
    if (ElapsedMs(start) > timeoutMs) break;
  }
  kill(-helper, SIGKILL);
  int status = 0;
  while (waitpid(helper, &status, 0) < 0 && errno == EINTR) {
  }
  close(guardPipe[1]);
  while (waitpid(guard, &status, 0) < 0 && errno == EINTR) {
  }
  return end;
}

}  // namespace platform::portable::x11
