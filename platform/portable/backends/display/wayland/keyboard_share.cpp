/*
 * Lets savers tell each other who holds the keyboard through a one-line file: Took overwrites the
 * line with run, saver and time, and TakenByAnotherSince reads it back. Only the last taker is
 * remembered. An empty path, which KeyboardSharePath gives without a runtime folder or display,
 * turns both into no-ops. The times are compared across processes, so all savers must take them
 * from the same clock.
 */
#include "platform/portable/backends/display/wayland/keyboard_share.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace platform::portable::wayland {

KeyboardShare::KeyboardShare(std::string path, long runId, long saverId)
    : path_(std::move(path)), runId_(runId), saverId_(saverId) {}

void KeyboardShare::Took(std::uint64_t nowMs) {
  if (path_.empty()) return;
  // Truncating leaves just the newest line. O_NOFOLLOW makes the open fail if the file is a
  // symbolic link, and a failure here simply leaves the taking unrecorded.
  int fd = open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  char line[64];
  int length = std::snprintf(line, sizeof line, "%ld %ld %llu\n", runId_, saverId_,
                             static_cast<unsigned long long>(nowMs));
  if (length > 0) [[maybe_unused]]
    ssize_t written = write(fd, line, std::size_t(length));
  close(fd);
}

bool KeyboardShare::TakenByAnotherSince(std::uint64_t sinceMs) const {
  if (path_.empty()) return false;
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // Zeroed and read one byte short of its size, so the text is always terminated for sscanf.
  char line[64] = {};
  ssize_t length = read(fd, line, sizeof line - 1);
  close(fd);
  if (length <= 0) return false;
  long run = 0, saver = 0;
  unsigned long long at = 0;
  if (std::sscanf(line, "%ld %ld %llu", &run, &saver, &at) != 3) return false;
  // With the line "100 7 5000", saver 8 of run 100 asking since 4800 gets true. Saver 7 itself
  // gets false, as does a saver of run 101, for whom the line is left over from another run, and
  // so does anyone asking since 5001.
  return run == runId_ && saver != saverId_ && at >= sinceMs;
}

std::string KeyboardSharePath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const char* display = std::getenv("WAYLAND_DISPLAY");
  if (!runtime || !*runtime || !display || !*display) return {};
  // WAYLAND_DISPLAY may be a whole path. Replacing the slashes keeps the result one file name in
  // the runtime folder: /run/user/1000/wayland-1 becomes _run_user_1000_wayland-1.
  std::string name = display;
  for (char& c : name)
    if (c == '/') c = '_';
  return std::string(runtime) + "/tessary-keyboard-" + name;
}

}  // namespace platform::portable::wayland
