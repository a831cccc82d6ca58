/* Bad luck on demand for the supervisor's tests, loaded with LD_PRELOAD:

   TESSARY_SHIM_EXEC_DELAY_MS  an exec of a monitor's saver (TESSARY_MONITOR in the new
                               environment) waits this long first, with a file named
                               exec-<pid> made in TESSARY_SHIM_MARKS while it waits;
   TESSARY_SHIM_MONITOR_FROM   a saver told this TESSARY_MONITOR is told TESSARY_SHIM_MONITOR_TO
                               instead: its monitor changed or went before it could look;
   TESSARY_SHIM_FAIL_FORK      the supervisor's (no TESSARY_MONITOR of its own) fork number N,
                               from 1, fails with EAGAIN. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static int for_a_saver(char *const envp[]) {
  for (int i = 0; envp && envp[i]; ++i)
    if (strncmp(envp[i], "TESSARY_MONITOR=", 16) == 0) return 1;
  return 0;
}

int execve(const char *path, char *const argv[], char *const envp[]) {
  static int (*real)(const char *, char *const[], char *const[]);
  if (!real) real = (int (*)(const char *, char *const[], char *const[]))dlsym(RTLD_NEXT, "execve");
  const char *delay = getenv("TESSARY_SHIM_EXEC_DELAY_MS");
  if (delay && for_a_saver(envp)) {
    const char *marks = getenv("TESSARY_SHIM_MARKS");
    if (marks) {
      char name[4096];
      snprintf(name, sizeof name, "%s/exec-%d", marks, (int)getpid());
      int fd = open(name, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
      if (fd >= 0) close(fd);
    }
    long ms = atol(delay);
    struct timespec wait = {ms / 1000, (ms % 1000) * 1000000L};
    while (nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
  }
  const char *from = getenv("TESSARY_SHIM_MONITOR_FROM"), *to = getenv("TESSARY_SHIM_MONITOR_TO");
  if (from && to && for_a_saver(envp)) {
    static char told[4096];
    static char *changed[4096];
    int n = 0;
    for (; envp[n] && n < 4095; ++n) {
      changed[n] = envp[n];
      if (strncmp(envp[n], "TESSARY_MONITOR=", 16) == 0 && strcmp(envp[n] + 16, from) == 0) {
        snprintf(told, sizeof told, "TESSARY_MONITOR=%s", to);
        changed[n] = told;
      }
    }
    changed[n] = NULL;
    return real(path, argv, changed);
  }
  return real(path, argv, envp);
}

pid_t fork(void) {
  static pid_t (*real)(void);
  static int forks;
  if (!real) real = (pid_t(*)(void))dlsym(RTLD_NEXT, "fork");
  const char *fail = getenv("TESSARY_SHIM_FAIL_FORK");
  if (fail && !getenv("TESSARY_MONITOR") && ++forks == atoi(fail)) {
    errno = EAGAIN;
    return -1;
  }
  return real();
}
